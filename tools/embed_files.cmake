# Writes a C++ file that holds the bytes of each file in FILES as an array
# named after the file (taskwart.ptr -> kPointerFile_taskwart).
set(text "// Generated from the pointer files; do not edit.\n#include <cstddef>\n#include <cstdint>\n")
foreach(f IN LISTS FILES)
  get_filename_component(name ${f} NAME_WE)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR size "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "extern const std::uint8_t kPointerFile_${name}[] = {${bytes}};\n")
  string(APPEND text "extern const std::size_t kPointerFileSize_${name} = ${size};\n")
endforeach()
file(WRITE ${OUT} "${text}")
