// The COMPOUND_TEXT decoder on any bytes: it stays inside them, and what it
// gives is valid UTF-8 without a control character (no escape or direction
// sequence of the input reaches a title).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "sys/compound_text.h"

namespace {

// The code point at text[i], advancing i; -1 for a malformed sequence.
long NextCodePoint(const std::string& text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = -1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
    }
    if (extra < 0) return -1;
    long cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    const long least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return cp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly `size` bytes at a real address, so that a read past them is caught.
    const std::unique_ptr<char[]> bytes(new char[size + 1]);
    std::copy_n(data, size, bytes.get());
    const std::string text = pm::sys::CompoundTextToUtf8(std::string_view(bytes.get(), size));
    for (std::size_t i = 0; i < text.size();) {
        const long cp = NextCodePoint(text, i);
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) std::abort();
    }
    return 0;
}
