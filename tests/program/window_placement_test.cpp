// Where the main window opens when its stored place lies off the screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "view/window_placement.h"

namespace {

// Two screens side by side: a 1920 x 1080 one with a 40-pel panel at the
// bottom, and a 1280 x 1024 one to its right, lower edges aligned.
constexpr RECTL kLeft{0, 40, 1920, 1080};
constexpr RECTL kRight{1920, 0, 3200, 1024};
constexpr RECTL kBoth[] = {kLeft, kRight};

struct Place {
    LONG x, y, cx, cy;
    bool operator==(const Place&) const = default;
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.x << "," << p.y << " " << p.cx << "x" << p.cy; }

Place Fit(Place stored, const RECTL* areas, ULONG count) {
    SWP swp{};
    swp.x = stored.x;
    swp.y = stored.y;
    swp.cx = stored.cx;
    swp.cy = stored.cy;
    FitOntoScreen(swp, areas, count);
    return Place{swp.x, swp.y, swp.cx, swp.cy};
}

TEST(WindowPlacementTest, AStoredPlaceOffTheScreensComesBackOntoTheNearest) {
    const struct {
        const char* what;
        Place stored;
        Place shown;
    } cases[] = {
        {"on the left screen: unchanged", {80, 180, 270, 240}, {80, 180, 270, 240}},
        {"on the right screen: unchanged", {2000, 100, 600, 400}, {2000, 100, 600, 400}},
        {"over the panel: lifted above it", {100, 0, 300, 200}, {100, 40, 300, 200}},
        {"astride both, mostly right", {1800, 100, 600, 400}, {1920, 100, 600, 400}},
        {"a monitor gone on the right", {4000, 300, 500, 300}, {2700, 300, 500, 300}},
        {"far below and left", {-5000, -5000, 400, 300}, {0, 40, 400, 300}},
        {"above the left screen", {500, 3000, 400, 300}, {500, 780, 400, 300}},
        {"width 20000: default width", {100, 100, 20000, 300}, {100, 100, 270, 300}},
        {"both too large: default size", {0, 0, 5000, 5000}, {0, 40, 270, 240}},
        {"negative size: default size", {100, 100, -20, -5}, {100, 100, 270, 240}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fit(c.stored, kBoth, 2), c.shown) << c.what;
    }
}

// Values at the ends of a LONG (a hand-edited or damaged profile): the
// window still lands wholly on a screen, without overflow on the way.
TEST(WindowPlacementTest, ExtremeStoredValuesLandOnAScreen) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    const Place stored[] = {
        {kMax, kMax, kMax, kMax}, {kMin, kMin, kMin, kMin},   {kMin, kMin, kMax, kMax},
        {kMax, kMin, kMin, kMax}, {kMax - 10, 100, 270, 240}, {100, kMin + 1, 270, kMax},
    };
    for (const Place& p : stored) {
        const Place shown = Fit(p, kBoth, 2);
        const bool onAScreen = std::any_of(std::begin(kBoth), std::end(kBoth), [&](const RECTL& a) {
            return shown.x >= a.xLeft && shown.y >= a.yBottom && shown.cx > 0 && shown.cy > 0 &&
                   shown.x + shown.cx <= a.xRight && shown.y + shown.cy <= a.yTop;
        });
        EXPECT_TRUE(onAScreen) << ::testing::PrintToString(p) << " -> " << ::testing::PrintToString(shown);
    }
}

TEST(WindowPlacementTest, AScreenSmallerThanTheDefaultSizeGetsAWindowOfItsOwnSize) {
    constexpr RECTL tiny{0, 0, 200, 100};
    EXPECT_EQ(Fit({50, 50, 400, 300}, &tiny, 1), (Place{0, 0, 200, 100}));
}

TEST(WindowPlacementTest, WithoutScreensNothingChanges) {
    EXPECT_EQ(Fit({-20000, 7, 1, 2}, nullptr, 0), (Place{-20000, 7, 1, 2}));
}

}  // namespace
