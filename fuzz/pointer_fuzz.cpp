// The pointer file reader on any bytes (ASan checks that it stays inside
// them): every image it returns has as many pixels as its size says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/pointer_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that a read past the end is caught
    // even where the fuzzer's own buffer would have room.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto images = pm::internal::ParsePointerFile(bytes.data(), bytes.size());
    if (!images) return 0;
    for (const auto& image : *images) {
        if (image.width <= 0 || image.height <= 0) std::abort();
        if (image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
            std::abort();
        }
    }
    return 0;
}
