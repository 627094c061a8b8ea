#include "tasklist/bounded_copy.h"

#include <cstring>

void CopyBounded(char* field, std::size_t capacity, const char* text) {
    if (capacity == 0) {
        return;
    }
    std::size_t length = std::strlen(text);
    if (length >= capacity) {
        length = capacity - 1;
        // Step back over continuation bytes (10xxxxxx) to the start of the
        // character that did not fit.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(field, text, length);
    field[length] = '\0';
}
