// The profile reader on any bytes: whatever entries it reads, written out
// again, read back whole and the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/profile_store.h"

using pm::internal::ParseProfile;
using pm::internal::SerializeProfile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto first = ParseProfile(text);
    const std::string written = SerializeProfile(first.entries);
    const auto second = ParseProfile(written);
    if (!second.intact || second.entries != first.entries) std::abort();
    // An intact file reads as it would be written.
    if (first.intact && SerializeProfile(second.entries) != written) std::abort();
    return 0;
}
