# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). A Debian
# package installs under /usr, and the program looks for its help library
# under the prefix it was built for, so the build must be for /usr (the
# default, /usr/local, is no place for a package).
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package needs a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
                      "(this one installs under ${CPACK_PACKAGING_INSTALL_PREFIX}).")
endif()
