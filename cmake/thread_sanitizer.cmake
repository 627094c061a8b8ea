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
