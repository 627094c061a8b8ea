// Where the main window opens when its stored place lies off the screens.
#include <gtest/gtest.h>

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

TEST(WindowPlacementTest, AScreenSmallerThanTheDefaultSizeGetsAWindowOfItsOwnSize) {
    constexpr RECTL tiny{0, 0, 200, 100};
    EXPECT_EQ(Fit({50, 50, 400, 300}, &tiny, 1), (Place{0, 0, 200, 100}));
}

TEST(WindowPlacementTest, WithoutScreensNothingChanges) {
    EXPECT_EQ(Fit({-20000, 7, 1, 2}, nullptr, 0), (Place{-20000, 7, 1, 2}));
}

}  // namespace
