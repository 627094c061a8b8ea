/*
 * Turns the bytes of a pointer file into top-down ARGB images, checking every header and offset
 * before a pixel is read. ParsePointerFile walks the array entries, or takes the data as one icon
 * at offset 0, and hands each icon's offset to ReadIcon. ReadIcon has ReadBitmapHeader check the
 * mask and, for a colour icon, the colour bitmap, then combines the two pixel by pixel through Bit
 * and ColourAt. These two read without bounds checks, so they may only run on a Bitmap that
 * ReadBitmapHeader accepted. One bad icon fails the whole file.
 */
#include "core/pointer_format.h"

#include <cstdint>
#include <cstring>

namespace pm::internal {
namespace {

constexpr ULONG kArrayHeaderSize = 40;  // "BA" header with its first icon header
constexpr ULONG kIconHeaderSize = 26;   // "CI" file header with its info header
constexpr ULONG kInfoHeaderSize = 12;
constexpr std::size_t kMaxEntries = 16;
constexpr int kMaxSide = 256;

// Bounds-checked little-endian reads over the file.
class Bytes {
public:
    Bytes(const void* data, std::size_t size) : p_(static_cast<const std::uint8_t*>(data)), size_(size) {}

    // Testing `off` first keeps `size_ - off` from wrapping below zero, and comparing without
    // adding means that a huge `off` or `len` cannot overflow.
    bool Has(std::uint64_t off, std::uint64_t len) const { return off <= size_ && len <= size_ - off; }
    bool U16(std::uint64_t off, ULONG* v) const {
        if (!Has(off, 2)) return false;
        *v = p_[off] | (p_[off + 1] << 8);
        return true;
    }
    bool U32(std::uint64_t off, ULONG* v) const {
        if (!Has(off, 4)) return false;
        *v = static_cast<ULONG>(p_[off]) | (static_cast<ULONG>(p_[off + 1]) << 8) |
             (static_cast<ULONG>(p_[off + 2]) << 16) | (static_cast<ULONG>(p_[off + 3]) << 24);
        return true;
    }
    bool Type(std::uint64_t off, const char* two) const { return Has(off, 2) && std::memcmp(p_ + off, two, 2) == 0; }
    // Unchecked: the caller must have covered the range with Has.
    const std::uint8_t* At(std::uint64_t off) const { return p_ + off; }

private:
    const std::uint8_t* p_;
    std::size_t size_;
};

// One bitmap's headers: a file header ("CI", size, hot spot, bits offset)
// followed by the 12-byte info header and the colour table.
struct Bitmap {
    ULONG hotX = 0, hotY = 0;
    ULONG offBits = 0;
    ULONG width = 0, height = 0, bits = 0;
    std::uint64_t colourTable = 0;  // offset of the RGB triples
    ULONG colours = 0;
    std::uint64_t end = 0;  // first byte after the colour table
};

// Bytes per row, padded to a multiple of 4. A 33-pixel row at 1 bit gives (33 + 31) / 32 * 4 = 8
// bytes. The 64-bit arithmetic keeps the product from overflowing.
std::uint64_t Stride(ULONG width, ULONG bits) { return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4; }

bool ReadBitmapHeader(const Bytes& b, std::uint64_t off, Bitmap* bm) {
    ULONG cbSize = 0, cbFix = 0, planes = 0;
    if (!b.U32(off + 2, &cbSize) || cbSize != kIconHeaderSize) return false;
    if (!b.U16(off + 6, &bm->hotX) || !b.U16(off + 8, &bm->hotY) || !b.U32(off + 10, &bm->offBits)) return false;
    if (!b.U32(off + 14, &cbFix) || cbFix != kInfoHeaderSize) return false;
    if (!b.U16(off + 18, &bm->width) || !b.U16(off + 20, &bm->height) || !b.U16(off + 22, &planes) ||
        !b.U16(off + 24, &bm->bits))
        return false;
    if (planes != 1) return false;
    if (bm->bits != 1 && bm->bits != 4 && bm->bits != 8 && bm->bits != 24) return false;
    // With 2^bits colours in the table, no pixel index read later can point past it. 24-bit pixels
    // hold their colour themselves and have no table.
    bm->colours = bm->bits <= 8 ? 1u << bm->bits : 0;
    bm->colourTable = off + kIconHeaderSize;
    // For a 1-bit mask this is off + 26 + 6 = off + 32, where ReadIcon looks for the colour
    // bitmap's header.
    bm->end = bm->colourTable + 3ull * bm->colours;
    if (!b.Has(bm->colourTable, 3ull * bm->colours)) return false;
    // `offBits` counts from the start of the file, not from this header. The check spans all rows,
    // which for a mask means both halves.
    return b.Has(bm->offBits, Stride(bm->width, bm->bits) * bm->height);
}

// The leftmost pixel is the highest bit: x = 10 is bit 5 of the row's second byte. `row` counts in
// stored order, from the bottom.
bool Bit(const Bytes& b, const Bitmap& bm, ULONG row, ULONG x) {
    const std::uint8_t* line = b.At(bm.offBits + Stride(bm.width, 1) * row);
    return (line[x / 8] >> (7 - x % 8)) & 1;
}

std::uint32_t Opaque(const std::uint8_t* bgr) {
    return 0xFF000000u | (static_cast<std::uint32_t>(bgr[2]) << 16) | (static_cast<std::uint32_t>(bgr[1]) << 8) |
           bgr[0];
}

std::uint32_t ColourAt(const Bytes& b, const Bitmap& bm, ULONG row, ULONG x) {
    const std::uint8_t* line = b.At(bm.offBits + Stride(bm.width, bm.bits) * row);
    ULONG index = 0;
    switch (bm.bits) {
    case 1:
        index = (line[x / 8] >> (7 - x % 8)) & 1;
        break;
    case 4:
        // Two pixels share a byte, the even x in the high half.
        index = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        break;
    case 8:
        index = line[x];
        break;
    default:
        return Opaque(line + 3 * x);  // 24 bits: blue, green, red
    }
    return Opaque(b.At(bm.colourTable + 3ull * index));
}

// The icon whose headers start at `off`.
std::optional<PointerImage> ReadIcon(const Bytes& b, std::uint64_t off) {
    bool colour = b.Type(off, "CI");
    if (!colour && !b.Type(off, "IC") && !b.Type(off, "PT")) return std::nullopt;
    Bitmap mask;
    if (!ReadBitmapHeader(b, off, &mask) || mask.bits != 1) return std::nullopt;
    if (mask.width == 0 || mask.height == 0 || mask.height % 2 != 0) return std::nullopt;
    const ULONG width = mask.width, height = mask.height / 2;
    // Bounding both sides here keeps the image allocation at 256 * 256 pixels at most.
    if (width > kMaxSide || height > kMaxSide) return std::nullopt;
    // Also keeps the unsigned subtraction that flips the hot spot below from wrapping.
    if (mask.hotX >= width || mask.hotY >= height) return std::nullopt;

    Bitmap pixels;
    if (colour) {
        if (!b.Type(mask.end, "CI") || !ReadBitmapHeader(b, mask.end, &pixels)) return std::nullopt;
        if (pixels.width != width || pixels.height != height) return std::nullopt;
    }

    PointerImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.hotX = static_cast<int>(mask.hotX);
    // The stored hot spot counts from the bottom row, the image from the top: in a 32-row icon, 31
    // becomes 0.
    image.hotY = static_cast<int>(height - 1 - mask.hotY);
    image.argb.resize(static_cast<std::size_t>(width) * height);
    // The lower half of the mask (stored first, rows bottom-up) is the XOR
    // mask, the upper half the AND mask.
    for (ULONG y = 0; y < height; ++y) {
        // For 32 rows, y = 0 reads XOR row 31 and AND row 32 + 31 = 63.
        const ULONG row = height - 1 - y;
        for (ULONG x = 0; x < width; ++x) {
            const bool bitXor = Bit(b, mask, row, x);
            const bool bitAnd = Bit(b, mask, height + row, x);
            std::uint32_t argb;
            // A clear AND bit makes the pixel opaque. Its colour comes from the colour bitmap, or
            // without one from the XOR bit: 1 is white, 0 is black.
            if (!bitAnd)
                argb = colour ? ColourAt(b, pixels, row, x) : (bitXor ? 0xFFFFFFFFu : 0xFF000000u);
            else
                argb = bitXor ? 0xFF000000u : 0;  // inverted screen is drawn black; else transparent
            image.argb[static_cast<std::size_t>(y) * width + x] = argb;
        }
    }
    return image;
}

}  // namespace

std::optional<std::vector<PointerImage>> ParsePointerFile(const void* data, std::size_t size) {
    if (!data) return std::nullopt;
    Bytes b(data, size);
    std::vector<PointerImage> images;
    if (!b.Type(0, "BA")) {
        auto image = ReadIcon(b, 0);
        if (!image) return std::nullopt;
        images.push_back(std::move(*image));
        return images;
    }
    std::uint64_t off = 0;
    for (;;) {
        ULONG cbSize = 0, offNext = 0;
        if (!b.Type(off, "BA") || !b.U32(off + 2, &cbSize) || cbSize != kArrayHeaderSize || !b.U32(off + 6, &offNext))
            return std::nullopt;
        // The array header's own fields take 14 bytes; the remaining 26 of its 40 are the icon's
        // first header.
        auto image = ReadIcon(b, off + 14);
        if (!image) return std::nullopt;
        images.push_back(std::move(*image));
        if (offNext == 0) return images;
        // Entries go forward only, which also rules out loops.
        if (offNext <= off || images.size() >= kMaxEntries) return std::nullopt;
        off = offNext;
    }
}

}  // namespace pm::internal
