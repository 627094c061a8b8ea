// Bounded copies of UTF-8 text that never end inside a character.
#pragma once

#include <cstddef>

namespace pm {

// Length of the longest prefix of s[0, len) of at most max bytes that does
// not cut a multi-byte character in two.
inline std::size_t Utf8Prefix(const char* s, std::size_t len, std::size_t max) {
    if (len <= max) return len;
    std::size_t n = max;
    // s[n] is the first byte left out; while it continues a sequence, the
    // sequence's earlier bytes have to go too (at most three of them).
    for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80; ++i) --n;
    if ((static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) return max;  // not UTF-8 anyway
    return n;
}

}  // namespace pm
