# libFuzzer targets (fuzz/), built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Each target compiles only the sources it
# exercises, so that a build from scratch stays short; scripts/fuzz builds
# them in their own folder (build-fuzz) and runs them.
option(TASKWART_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT TASKWART_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TASKWART_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
endif()

set(TASKWART_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

# taskwart_fuzz_target(NAME SOURCES...): fuzz/NAME_fuzz.cpp and the given
# project sources (relative to the top) as the executable fuzz_NAME.
function(taskwart_fuzz_target name)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cpp ${ARGN})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform
                                                  ${CMAKE_SOURCE_DIR}/platform/include)
  target_compile_options(fuzz_${name} PRIVATE ${TASKWART_FUZZ_FLAGS})
  target_link_options(fuzz_${name} PRIVATE ${TASKWART_FUZZ_FLAGS})
  add_dependencies(fuzz fuzz_${name})
endfunction()

add_custom_target(fuzz)
taskwart_fuzz_target(profile platform/core/profile_store.cpp)
taskwart_fuzz_target(help_library platform/core/help_library.cpp)
taskwart_fuzz_target(pointer platform/core/pointer_format.cpp)
taskwart_fuzz_target(stat_line platform/sys/procfs_source.cpp)
taskwart_fuzz_target(process_walk tasklist/process_walk.cpp)
taskwart_fuzz_target(compound_text platform/sys/compound_text.cpp)
taskwart_fuzz_target(sway_views platform/sys/wayland/sway_views.cpp platform/sys/wayland/pid_join.cpp)
