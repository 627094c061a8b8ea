# Warnings of every build. They stop the build only where asked for
# (TASKWART_WERROR: scripts/test and CI), so that a newer compiler with new
# warnings still builds a release.
option(TASKWART_WERROR "Treat warnings as errors" OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(TASKWART_WERROR)
  add_compile_options(-Werror)
endif()
