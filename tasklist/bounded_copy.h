#pragma once

#include <cstddef>

// Copies a zero-terminated text into a field of `capacity` bytes. A text
// that does not fit is cut at a UTF-8 character boundary, so the field never
// ends inside a character. Always terminates the field.
void CopyBounded(char* field, std::size_t capacity, const char* text);

// True when the field holds what CopyBounded(field, capacity, text) would
// leave in it; compares without copying.
bool EqualsBounded(const char* field, std::size_t capacity, const char* text);
