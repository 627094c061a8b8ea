# One CTest entry per GoogleTest suite instead of one per case: a test
# program's cases then share a process (and its start-up: a QApplication,
# the platform's set-up), while CTest still runs the suites in parallel.
# The suites are listed after each build, as gtest_discover_tests does for
# cases. A failing entry's output names the failed cases.
set(TASKWART_SUITE_DISCOVERY ${CMAKE_CURRENT_LIST_DIR}/discover_test_suites.cmake)

# taskwart_add_test_suites(target LABEL label TIMEOUT seconds)
function(taskwart_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;TIMEOUT" "")
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DOUT=${listing}
            -DPREFIX=${target} -DLABEL=${arg_LABEL} -DTIMEOUT=${arg_TIMEOUT}
            -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}
            -P ${TASKWART_SUITE_DISCOVERY}
    BYPRODUCTS ${listing}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${listing}\")\n"
    "  include(\"${listing}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
