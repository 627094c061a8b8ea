# A ThreadSanitizer build of the threaded parts (scripts/tsan.sh runs it).
# It cannot be combined with AddressSanitizer.
option(TASKWART_TSAN "Build with ThreadSanitizer" OFF)

if(TASKWART_TSAN)
  if(TASKWART_SANITIZE)
    message(FATAL_ERROR "TASKWART_TSAN and TASKWART_SANITIZE cannot be used together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The test sources whose suites cross threads (the set-up thread, sends
# between threads, the loop's wake-up, the Wayland window list's protocol
# threads), relative to tests/. A ThreadSanitizer build compiles them into
# one program of their own, threaded_tests, so that it need not build every
# test program for them; scripts/tsan.sh names the suites it runs.
set(TASKWART_THREADED_TEST_SOURCES
  platform/thread_test.cpp platform/queue_test.cpp program/startup_test.cpp wayland/foreign_toplevel_test.cpp
  wayland/wayland_desktop_test.cpp)
