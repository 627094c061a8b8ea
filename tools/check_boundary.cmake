# Fails when a file outside the platform core includes one of the core's own
# headers: the program, the app and the drivers reach the core only through
# platform/include/pm. An include counts when its name, taken from the file's
# folder, from the top folder or from platform/ (the ways a path can be
# written), is a file of platform/core.
#   cmake -DSOURCE_DIR=<top> [-DSTAMP=<file>] -P tools/check_boundary.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()
set(core_dir "${SOURCE_DIR}/platform/core")
set(folders shell tasklist view dialogs app platform/qt platform/sys platform/common)
set(bad "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(dir "${file}" DIRECTORY)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      foreach(base IN ITEMS "${dir}" "${SOURCE_DIR}" "${SOURCE_DIR}/platform")
        get_filename_component(target "${name}" ABSOLUTE BASE_DIR "${base}")
        if(EXISTS "${target}" AND target MATCHES "^${core_dir}/")
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
          list(APPEND bad "${rel}: #include \"${name}\"")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "The core's own headers are for the core only; use the driver interface (pm/driver.h) "
                      "or the program's interface (pm/*.h):\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
