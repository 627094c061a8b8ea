// The help library parser on any bytes: a library it accepts has panels,
// each numbered 1..65535; a rejected one says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/help_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto library = pm::internal::ParseHelpLibrary(text, &error);
    if (!library) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (library->panels.empty()) std::abort();
    for (const auto& [number, panel] : library->panels) {
        if (number < 1 || number > 65535) std::abort();
    }
    return 0;
}
