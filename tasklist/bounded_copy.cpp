#include "tasklist/bounded_copy.h"

#include <cstring>

namespace {

// How many bytes of text a field of `capacity` bytes (not 0) takes.
std::size_t BoundedLength(std::size_t capacity, const char* text) {
    std::size_t length = strnlen(text, capacity);
    if (length >= capacity) {
        length = capacity - 1;
        // Step back over continuation bytes (10xxxxxx) to the start of the
        // character that did not fit.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return length;
}

}  // namespace

void CopyBounded(char* field, std::size_t capacity, const char* text) {
    if (capacity == 0) {
        return;
    }
    const std::size_t length = BoundedLength(capacity, text);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

bool EqualsBounded(const char* field, std::size_t capacity, const char* text) {
    if (capacity == 0) {
        return true;
    }
    const std::size_t length = BoundedLength(capacity, text);
    return field[length] == '\0' && std::memcmp(field, text, length) == 0;
}
