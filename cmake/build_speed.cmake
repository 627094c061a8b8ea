# Precompiled headers (-DTASKWART_PCH=ON, as scripts/test builds): a build
# from scratch on a machine with two cores and no compiler cache spends much
# of its time parsing the same library headers again in every source; with
# this each target parses them once. The standard library headers most
# sources use go into every target of more than a few sources, GoogleTest
# into the tests' ones, and Qt's widget headers into those that link Qt.
# Off by default: ccache compiles sources with a precompiled header without
# caching them (it needs sloppiness settings for that), which would slow
# down everyday rebuilds. scripts/test uses it for the normal and the
# sanitizer build, not for the ThreadSanitizer one: there GCC 12 reports
# false -Warray-bounds inside libstdc++'s string code in several tests.
option(TASKWART_PCH "Precompile the library headers (for builds from scratch)" OFF)
if(NOT TASKWART_PCH)
  return()
endif()

set(TASKWART_PCH_STD <algorithm> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex> <optional>
                     <string> <thread> <vector>)
set(TASKWART_PCH_TEST <gtest/gtest.h>)
set(TASKWART_PCH_QT <QAccessible> <QAction> <QApplication> <QEvent> <QKeyEvent> <QLabel> <QMenu> <QMouseEvent>
                    <QObject> <QPainter> <QPointer> <QPushButton> <QScreen> <QTimer> <QWidget>)
# A precompiled header costs a compile of its own: worth it from this many
# sources on.
set(TASKWART_PCH_MIN_SOURCES 3)

# taskwart_uses(target library result): whether target links library
# directly or through one of our own libraries.
function(taskwart_uses target library result)
  set(found FALSE)
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(link STREQUAL library)
      set(found TRUE)
    elseif(TARGET ${link} AND NOT link MATCHES "::")
      get_target_property(imported ${link} IMPORTED)
      if(NOT imported)
        taskwart_uses(${link} ${library} inner)
        if(inner)
          set(found TRUE)
        endif()
      endif()
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(taskwart_apply_pch)
  # In an optimised build GCC 12 reports false -Warray-bounds inside
  # libstdc++'s string code in this file when it comes with the
  # precompiled header; it goes without.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/core/profile_store.cpp PROPERTIES
                              SKIP_PRECOMPILE_HEADERS ON)
  set(targets)
  get_property(folders DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(dir IN ITEMS ${CMAKE_SOURCE_DIR} ${folders})
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${found})
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS TASKWART_PCH_MIN_SOURCES)
      continue()
    endif()
    set(headers ${TASKWART_PCH_STD})
    taskwart_uses(${target} GTest::gtest gtest)
    if(gtest)
      list(APPEND headers ${TASKWART_PCH_TEST})
    endif()
    taskwart_uses(${target} Qt6::Widgets qt)
    if(qt)
      list(APPEND headers ${TASKWART_PCH_QT})
    endif()
    # C sources (the generated Wayland protocol code) go without.
    list(TRANSFORM headers REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL taskwart_apply_pch)
