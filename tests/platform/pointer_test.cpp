// Pointer files, their parser and the pointer services.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/null_driver.h"
#include "platform/core/internal.h"
#include "platform/core/pointer_format.h"
#include "pm/driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"

namespace {

using pm::internal::ParsePointerFile;
using pm::internal::QueryPointerImage;
using pm::internal::QuerySystemPointerId;

constexpr ULONG kScratchId = 9000;  // a pointer id the program does not use

// Returns a copy, so tests can patch the bytes without touching the registered resource. An
// unknown id gives an empty vector.
std::vector<BYTE> Registered(ULONG id) {
    std::size_t size = 0;
    auto* data = static_cast<const BYTE*>(PmFindResource(0, RT_POINTER, id, &size));
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

// Reads a little-endian number by starting at its highest byte: 0x48 0x03 gives 3, then 3 * 256 +
// 0x48 = 840. at() throws if the field runs past the end, so a short file fails the test instead
// of reading foreign memory.
ULONG Read(const std::vector<BYTE>& f, std::size_t off, int width) {
    ULONG v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | f.at(off + i);
    return v;
}

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        RegisterTaskwartResources();
    }
    // The registration was given a pointer into scratch_, so it is replaced with null and size 0
    // while that vector still exists.
    void TearDown() override {
        PmRegisterResource(RT_POINTER, kScratchId, nullptr, 0);
        pmtest::Reset();
    }

    // Copies the bytes into the fixture first, because the registration receives a raw pointer and
    // the argument may be a temporary. Each call replaces the previous registration. A result of 0
    // means the load was refused.
    HPOINTER LoadBytes(const std::vector<BYTE>& bytes) {
        scratch_ = bytes;
        PmRegisterResource(RT_POINTER, kScratchId, scratch_.data(), scratch_.size());
        return WinLoadPointer(HWND_DESKTOP, 0, kScratchId);
    }

    std::vector<BYTE> scratch_;
};

// Every field of the two-entry bitmap array, at its offset.
struct Field {
    std::size_t offset;
    int width;
    ULONG value;
    const char* what;
};
// The first letter is in the low byte, so a little-endian read of "BA" from the file gives this
// value.
constexpr ULONG kBA = 'B' | ('A' << 8), kCI = 'C' | ('I' << 8);
// The offsets follow from the sizes. Entry 1's colour header ends at 72, and 256 colours of 3
// bytes take it to 840, where entry 2 starts; that one ends the same way at 1680. Then come the
// pixels: mask 4 * 64 = 256 bytes to 1936, colour 32 * 32 = 1024 to 2960, mask 8 * 80 = 640 to
// 3600 (5 bytes a row, padded to 8), colour 40 * 40 = 1600 to 5200, the file size.
const Field kLayout[] = {
    {0, 2, kBA, "entry 1 type"},
    {2, 4, 40, "entry 1 header size"},
    {6, 4, 840, "entry 1 next"},
    {10, 2, 0, "entry 1 display cx"},
    {12, 2, 0, "entry 1 display cy"},
    {14, 2, kCI, "mask type"},
    {16, 4, 26, "mask header size"},
    {20, 2, 16, "mask hot x"},
    {22, 2, 16, "mask hot y"},
    {24, 4, 1680, "mask bits"},
    {28, 4, 12, "mask info size"},
    {32, 2, 32, "mask cx"},
    {34, 2, 64, "mask cy"},
    {36, 2, 1, "mask planes"},
    {38, 2, 1, "mask bit count"},
    {40, 3, 0x000000, "mask colour 0"},
    {43, 3, 0xFFFFFF, "mask colour 1"},
    {46, 2, kCI, "colour type"},
    {48, 4, 26, "colour header size"},
    {52, 2, 16, "colour hot x"},
    {54, 2, 16, "colour hot y"},
    {56, 4, 1936, "colour bits"},
    {60, 4, 12, "colour info size"},
    {64, 2, 32, "colour cx"},
    {66, 2, 32, "colour cy"},
    {68, 2, 1, "colour planes"},
    {70, 2, 8, "colour bit count"},
    {840, 2, kBA, "entry 2 type"},
    {842, 4, 40, "entry 2 header size"},
    {846, 4, 0, "entry 2 next"},
    {850, 2, 1024, "entry 2 display cx"},
    {852, 2, 768, "entry 2 display cy"},
    {854, 2, kCI, "mask type"},
    {856, 4, 26, "mask header size"},
    {860, 2, 20, "mask hot x"},
    {862, 2, 20, "mask hot y"},
    {864, 4, 2960, "mask bits"},
    {868, 4, 12, "mask info size"},
    {872, 2, 40, "mask cx"},
    {874, 2, 80, "mask cy"},
    {876, 2, 1, "mask planes"},
    {878, 2, 1, "mask bit count"},
    {886, 2, kCI, "colour type"},
    {888, 4, 26, "colour header size"},
    {892, 2, 20, "colour hot x"},
    {894, 2, 20, "colour hot y"},
    {896, 4, 3600, "colour bits"},
    {900, 4, 12, "colour info size"},
    {904, 2, 40, "colour cx"},
    {906, 2, 40, "colour cy"},
    {908, 2, 1, "colour planes"},
    {910, 2, 8, "colour bit count"},
};

TEST_F(PointerTest, RegisteredFilesHaveTheBitmapArrayLayout) {
    for (ULONG id : {IDP_MAINWINDOW, IDP_RECORD, IDP_ABOUT}) {
        SCOPED_TRACE("pointer " + std::to_string(id));
        auto file = Registered(id);
        ASSERT_EQ(file.size(), 5200u);
        for (const Field& f : kLayout)
            EXPECT_EQ(Read(file, f.offset, f.width), f.value) << f.what << " at " << f.offset;
    }
    EXPECT_EQ(Registered(IDP_MAINWINDOW), Registered(IDP_RECORD));
    EXPECT_NE(Registered(IDP_MAINWINDOW), Registered(IDP_ABOUT));
}

TEST_F(PointerTest, ParsedImagesHaveBothSizesWithTransparentCornersAndOpaquePixels) {
    for (ULONG id : {IDP_RECORD, IDP_ABOUT}) {
        SCOPED_TRACE("pointer " + std::to_string(id));
        auto file = Registered(id);
        auto images = ParsePointerFile(file.data(), file.size());
        ASSERT_TRUE(images);
        ASSERT_EQ(images->size(), 2u);
        int expected[] = {32, 40};
        for (int i = 0; i < 2; ++i) {
            const auto& img = (*images)[i];
            const int n = expected[i];
            EXPECT_EQ(img.width, n);
            EXPECT_EQ(img.height, n);
            // The file counts the hot spot's row from the bottom, the parsed image from the top:
            // for n = 32, row 16 becomes 32 - 1 - 16 = 15. The column is unchanged.
            EXPECT_EQ(img.hotX, n / 2);
            EXPECT_EQ(img.hotY, n / 2 - 1);  // (n/2, n/2) from the bottom-left
            ASSERT_EQ(img.argb.size(), static_cast<std::size_t>(n * n));
            EXPECT_EQ(img.argb.front(), 0u) << "top-left pixel is transparent";
            // Counts pixels whose top byte, the alpha, is 0xFF. More than half must be opaque, so
            // an image that came out wholly transparent fails.
            std::size_t opaque = 0;
            for (auto px : img.argb) opaque += (px >> 24) == 0xFF;
            EXPECT_GT(opaque, static_cast<std::size_t>(n * n / 2));
        }
    }
}

// Rows are stored bottom-up: the task-list window's black frame starts at
// the third row from the top, and the bottom row is clear.
TEST_F(PointerTest, RowsComeOutTopDown) {
    auto file = Registered(IDP_RECORD);
    auto images = ParsePointerFile(file.data(), file.size());
    ASSERT_TRUE(images);
    const auto& img = (*images)[0];
    EXPECT_EQ(img.argb[2 * 32 + 1], 0xFF000000u);  // the frame's top-left corner
    EXPECT_EQ(img.argb[31 * 32 + 16], 0u);         // the bottom row is clear
}

TEST_F(PointerTest, LoadedPointerGivesTheNearestImageAndIsDestroyedOnce) {
    HPOINTER h = WinLoadPointer(HWND_DESKTOP, 0, IDP_RECORD);
    ASSERT_NE(h, 0u);
    // The cases lie below, on, between and above the two sizes. 36 is equally far from 32 and 40,
    // and the larger image wins the tie.
    struct {
        int preferred, width;
    } cases[] = {{16, 32}, {32, 32}, {36, 40}, {40, 40}, {64, 40}};
    for (auto c : cases) {
        auto img = QueryPointerImage(h, c.preferred);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, c.width) << "preferred " << c.preferred;
    }
    auto held = QueryPointerImage(h, 32);
    EXPECT_EQ(QuerySystemPointerId(h), 0);
    EXPECT_EQ(WinDestroyPointer(h), TRUE);
    EXPECT_EQ(WinDestroyPointer(h), FALSE);
    EXPECT_FALSE(QueryPointerImage(h, 32));
    EXPECT_EQ(held->width, 32) << "an image held by the driver outlives the handle";

    HPOINTER a = WinLoadPointer(HWND_DESKTOP, 0, IDP_RECORD), b = WinLoadPointer(HWND_DESKTOP, 0, IDP_RECORD);
    EXPECT_NE(a, b);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 4711), 0u) << "unknown id";
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 1, IDP_RECORD), 0u) << "only module 0 exists";
}

// Takes the file by value, so the caller's good copy stays whole for the next case. The patch must
// lie inside the file, since memcpy checks nothing.
std::vector<BYTE> Patched(std::vector<BYTE> f, std::size_t off, std::initializer_list<BYTE> bytes) {
    std::memcpy(f.data() + off, bytes.begin(), bytes.size());
    return f;
}

TEST_F(PointerTest, MalformedFilesGiveNoHandle) {
    const auto good = Registered(IDP_RECORD);
    // The unpatched file must load by the same route, or the refusals below would prove nothing
    // about the patches.
    ASSERT_NE(LoadBytes(good), 0u);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // Patched numbers are little-endian. 0x0348 is 840, entry 2's own offset, which would loop for
    // ever if followed. Mask bits at 0x1440 = 5184 start inside the 5200 bytes but need 256 more,
    // and colour bits at 0x1400 = 5120 need 1600. A next entry at 0x2000 = 8192 lies wholly
    // outside.
    std::vector<Case> cases = {
        {"empty", {}},
        {"wrong type", Patched(good, 0, {'X', 'Y'})},
        {"entry 2 names itself as next", Patched(good, 846, {0x48, 0x03, 0, 0})},
        {"mask bits beyond the end", Patched(good, 24, {0x40, 0x14, 0, 0})},
        {"colour bits beyond the end", Patched(good, 896, {0x00, 0x14, 0, 0})},
        {"unsupported bit count", Patched(good, 70, {3, 0})},
        {"other info header size", Patched(good, 28, {40, 0})},
        {"zero width", Patched(good, 32, {0, 0})},
        {"odd mask height", Patched(good, 34, {63, 0})},
        {"huge width", Patched(good, 32, {0xFF, 0xFF})},
        {"colour size differs from mask", Patched(good, 64, {31, 0})},
        {"hot spot outside", Patched(good, 20, {32, 0})},
        {"next entry past the end", Patched(good, 6, {0x00, 0x20, 0, 0})},
    };
    // The cuts fall in the headers, at the start of entry 2 (840), around the start of the pixels
    // (1680), inside them, and one byte short of the end (5199).
    for (std::size_t cut : {1, 13, 40, 839, 840, 1000, 1679, 1680, 2000, 3599, 5199})
        cases.push_back({"truncated", std::vector<BYTE>(good.begin(), good.begin() + cut)});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        EXPECT_FALSE(ParsePointerFile(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(LoadBytes(c.bytes), 0u);
    }
}

// Whatever a header byte holds, parsing stays inside the buffer (the
// sanitizer build checks the reads) and never hands out a broken image.
TEST_F(PointerTest, EveryCorruptedHeaderByteIsSurvived) {
    const auto good = Registered(IDP_ABOUT);
    // Both entries' headers and colour tables end at 1680, and what follows is pixel data that
    // cannot mislead the parser.
    for (std::size_t off = 0; off < 1680; ++off) {
        // The XOR differs from the original byte whatever that is, so each offset gets at least
        // one real change even where the byte was already 0x00 or 0xFF.
        for (BYTE value : {BYTE{0x00}, BYTE{0xFF}, BYTE(good[off] ^ 0x55)}) {
            auto bad = good;
            bad[off] = value;
            auto images = ParsePointerFile(bad.data(), bad.size());
            // Refusing the file is a valid outcome. Where it is still accepted, the pixel count
            // must match the stated size, because a reader of the image relies on that.
            if (!images) continue;
            for (const auto& img : *images)
                ASSERT_EQ(img.argb.size(), static_cast<std::size_t>(img.width) * img.height) << "offset " << off;
        }
    }
}

TEST_F(PointerTest, SystemPointersHaveFixedHandlesAndLoadedCopies) {
    // Without a copy, the same id gives the same handle again, and that handle cannot be
    // destroyed. A copy belongs to the caller, who can destroy it, and it still reports the system
    // id it came from.
    HPOINTER fixed = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
    EXPECT_NE(fixed, 0u);
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE), fixed);
    EXPECT_NE(WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE), fixed);
    EXPECT_EQ(QuerySystemPointerId(fixed), SPTR_WAIT);

    HPOINTER copy = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, TRUE);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(QuerySystemPointerId(copy), SPTR_WAIT);
    EXPECT_FALSE(QueryPointerImage(copy, 32)) << "the driver draws system pointers itself";
    EXPECT_EQ(WinDestroyPointer(copy), TRUE);
    EXPECT_EQ(WinDestroyPointer(fixed), FALSE) << "a system pointer stays";
    EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, 999, TRUE), 0u);
}

// Notes the handles in the order they arrive; the other driver calls keep NullDriver's behaviour.
class RecordingDriver : public testsupport::NullDriver {
public:
    std::vector<HPOINTER> pointers;
    void SetPointer(HPOINTER hptr) override { pointers.push_back(hptr); }
};

TEST_F(PointerTest, SetPointerRemembersItAndTellsTheDriver) {
    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), arrow);

    HPOINTER wait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, TRUE);
    HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, IDP_RECORD);
    // Set before a driver is installed, so the pointer must be remembered without one. This handle
    // is therefore absent from the driver's list below.
    EXPECT_EQ(WinSetPointer(HWND_DESKTOP, wait), TRUE) << "without a driver";
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), wait);

    RecordingDriver driver;
    pm::SetDisplayDriver(&driver);
    EXPECT_EQ(WinSetPointer(HWND_DESKTOP, icon), TRUE);
    // A refused handle must neither reach the driver nor replace the current pointer; the list of
    // two handles below shows the first.
    EXPECT_EQ(WinSetPointer(HWND_DESKTOP, 0x7777), FALSE) << "not a pointer";
    EXPECT_EQ(WinSetPointer(HWND_DESKTOP, arrow), TRUE);
    // The driver is a local object, so it is taken out before the test returns; otherwise the
    // reset in TearDown would run with a pointer to a destroyed driver.
    pm::SetDisplayDriver(nullptr);

    EXPECT_EQ(driver.pointers, (std::vector<HPOINTER>{icon, arrow}));
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), arrow);
}

}  // namespace
