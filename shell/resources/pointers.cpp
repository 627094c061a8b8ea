// The pointer files, compiled in from taskwart.ptr and about.ptr (the build
// generates the arrays; tools/pointers/make_pointers.py remakes the files).
#include <cstdint>

#include "shell/resources/register_resources.h"

extern const std::uint8_t kPointerFile_taskwart[];
extern const std::size_t kPointerFileSize_taskwart;
extern const std::uint8_t kPointerFile_about[];
extern const std::size_t kPointerFileSize_about;

PointerFileData TaskwartPointerFile() { return {kPointerFile_taskwart, kPointerFileSize_taskwart}; }
PointerFileData AboutPointerFile() { return {kPointerFile_about, kPointerFileSize_about}; }
