# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). A Debian
# package installs under /usr; one made from a build for another prefix
# (/usr/local by default) would also look for its help library there.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package needs a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
                      "(this one installs under ${CPACK_PACKAGING_INSTALL_PREFIX}).")
endif()
