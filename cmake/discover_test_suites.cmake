# Script mode: writes one add_test per GoogleTest suite of EXE into OUT.
# Called after each build of the test program (see test_suites.cmake).
execute_process(COMMAND ${EXE} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${errors}${listing}")
endif()

set(script "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.",
  # perhaps followed by "  # TypeParam = ..."); case lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND script
      "add_test([=[${PREFIX}:${suite}]=] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([=[${PREFIX}:${suite}]=] PROPERTIES LABELS ${LABEL} TIMEOUT ${TIMEOUT}"
      " WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
  endif()
endforeach()
file(WRITE ${OUT} "${script}")
