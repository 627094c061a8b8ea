# The Debian package: `cpack -G DEB` in a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does both). The package
# holds what `cmake --install` installs, under that same prefix, so the help
# library is where the program looks for it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taskwart)
set(CPACK_PACKAGE_VERSION ${TASKWART_VERSION})
set(CPACK_PACKAGE_VENDOR "The Taskwart developers")
set(CPACK_PACKAGE_CONTACT "Taskwart developers <taskwart@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "task list of the computer's processes and windows")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents every line.
set(CPACK_PACKAGE_DESCRIPTION [=[Taskwart lists the computer's tasks in one window: its processes in
process-tree order, or the programs of the desktop's window list. It
refreshes them every 2 to 20 seconds without flicker, shows them as icons,
text, names or details, shows a task's details, switches to a task and ends
one after asking. Its interface is German.]=])
# Dependencies from the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The xcb platform plugin comes with Qt's GUI library; a desktop without any
# X server needs the Wayland one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's changelog and copyright file, in /usr/share/doc/taskwart. The
# version carries no Debian revision (the package is made here, with the
# program), so the changelog is the one of a native package: changelog.gz.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(TASKWART_DOC_FOLDER ${CMAKE_INSTALL_DATADIR}/doc/taskwart)
set(TASKWART_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(packaging/debian/changelog ${TASKWART_CHANGELOG} COPYONLY)
add_custom_command(
  OUTPUT ${TASKWART_CHANGELOG}.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${TASKWART_CHANGELOG}
  DEPENDS ${TASKWART_CHANGELOG}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(taskwart_changelog ALL DEPENDS ${TASKWART_CHANGELOG}.gz)
install(FILES ${TASKWART_CHANGELOG}.gz packaging/debian/copyright DESTINATION ${TASKWART_DOC_FOLDER})

include(CPack)
