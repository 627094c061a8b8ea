# What `cmake --install` puts where (GNUInstallDirs; the prefix is
# /usr/local unless CMAKE_INSTALL_PREFIX says otherwise, /usr for the Debian
# package): the program, its help library, the manual page, and the desktop
# entry, icons and AppStream metadata through which desktops list it.
include(GNUInstallDirs)

# Folders as Debian and most systems want them, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TASKWART_DATA_FOLDER ${CMAKE_INSTALL_FULL_DATADIR}/taskwart)
install(TARGETS taskwart RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES shell/resources/WartD.HLP DESTINATION ${CMAKE_INSTALL_DATADIR}/taskwart)
# The help library is looked up there last (after the program's folder and
# HELP), so the prefix is compiled in.
target_compile_definitions(pm_core PRIVATE TASKWART_DATADIR="${TASKWART_DATA_FOLDER}")

install(FILES packaging/taskwart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.example.taskwart.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual page names the installed help library; it is installed
# compressed, as Debian wants (gzip -n: no name or time stamp inside).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(TASKWART_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/taskwart.1)
configure_file(packaging/taskwart.1.in ${TASKWART_MAN_PAGE} @ONLY)
add_custom_command(
  OUTPUT ${TASKWART_MAN_PAGE}.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${TASKWART_MAN_PAGE}
  DEPENDS ${TASKWART_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(taskwart_man_page ALL DEPENDS ${TASKWART_MAN_PAGE}.gz)
install(FILES ${TASKWART_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
