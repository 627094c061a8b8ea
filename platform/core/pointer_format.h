// Reading pointer files: the bitmap-array form (a chain of "BA" headers,
// each with one icon), or a single icon. An icon is either a colour icon
// ("CI": a 1-bit AND/XOR mask of double height, then a colour bitmap of
// 1, 4, 8 or 24 bits) or a monochrome one ("IC"/"PT": the mask alone).
// Headers use the 12-byte bitmap information form with RGB triples.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "internal.h"

namespace pm::internal {

// Every image of the file in array order, or nullopt when the file is
// malformed or truncated anywhere. Never reads outside [data, data + size).
std::optional<std::vector<PointerImage>> ParsePointerFile(const void* data, std::size_t size);

}  // namespace pm::internal
