# Warnings of every build. They stop the build only where asked for
# (TASKWART_WERROR: scripts/test and CI), so that a newer compiler with new
# warnings still builds a release.
option(TASKWART_WERROR "Treat warnings as errors" OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(TASKWART_WERROR)
  add_compile_options(-Werror)
endif()

# Folders held to -Wconversion: sizes, coordinates and ids there pass
# between 16-, 32- and 64-bit types, and a silent narrowing would be a
# fault. -Wsign-conversion is left out: in these sources it reports only
# deliberate byte loops (`for (unsigned char c : text)`) and flag macros of
# the system headers.
set(TASKWART_CONVERSION_CHECKED
  platform/core platform/sys platform/sys/wayland platform/qt app shell shell/resources tasklist view dialogs)
foreach(dir IN LISTS TASKWART_CONVERSION_CHECKED)
  file(GLOB checked CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  set_property(SOURCE ${checked} DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY COMPILE_OPTIONS -Wconversion)
endforeach()
