// The choice of the Qt platform from the environment, with the servers and
// plugins that a case has in place of the real checks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/qt/display_probe.h"

namespace {

struct Case {
    const char* qpa;      // QT_QPA_PLATFORM
    const char* display;  // DISPLAY
    const char* wayland;  // WAYLAND_DISPLAY
    std::set<std::string> usable;
    const char* platform;  // the choice, or nullptr when there is none
    const char* reason;    // a part of the reason when there is none
};

pmqt::PlatformCheck UsableOnly(const std::set<std::string>& usable) {
    return [usable](const std::string& spec, std::string* why) {
        const std::string name = spec.substr(0, spec.find(':'));
        if (usable.count(name) != 0) return true;
        *why = name + " cannot start";
        return false;
    };
}

TEST(PlatformDecision, FollowsTheEnvironmentAndWhatCanStart) {
    const Case cases[] = {
        // A Wayland desktop with XWayland: an X client, so the window list works.
        {"", ":0", "wayland-0", {"xcb", "wayland"}, "xcb", nullptr},
        // A Wayland desktop without any X server.
        {"", "", "wayland-0", {"xcb", "wayland"}, "wayland", nullptr},
        // DISPLAY is set but its server is gone.
        {"", ":0", "wayland-0", {"wayland"}, "wayland", nullptr},
        {"", ":0", "", {"xcb"}, "xcb", nullptr},
        {"", ":0", "", {"wayland"}, nullptr, "xcb cannot start"},
        {"", ":0", "wayland-0", {}, nullptr, "xcb cannot start; wayland cannot start"},
        {"", "", "", {"xcb", "wayland", "offscreen"}, nullptr, "weder DISPLAY noch WAYLAND_DISPLAY"},
        // An explicit request is kept, a list is tried in order.
        {"wayland", ":0", "wayland-0", {"xcb", "wayland"}, "wayland", nullptr},
        {"wayland;xcb", ":0", "wayland-0", {"xcb"}, "xcb", nullptr},
        {"offscreen:fontengine=freetype", "", "", {"offscreen"}, "offscreen:fontengine=freetype", nullptr},
        {"xcb;;offscreen", ":0", "", {}, nullptr, "QT_QPA_PLATFORM=xcb;;offscreen: xcb cannot start; offscreen cannot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + c.qpa + " DISPLAY=" + c.display +
                     " WAYLAND_DISPLAY=" + c.wayland);
        const pmqt::PlatformDecision d =
            pmqt::DecidePlatform(pmqt::DisplayEnvironment{c.qpa, c.display, c.wayland}, UsableOnly(c.usable));
        ASSERT_EQ(d.ok, c.platform != nullptr) << d.why;
        if (d.ok) {
            EXPECT_EQ(d.platform, c.platform);
        } else {
            EXPECT_NE(d.why.find(c.reason), std::string::npos) << d.why;
            EXPECT_EQ(d.why.rfind("keine Anzeige: ", 0), 0u) << d.why;
        }
    }
}

}  // namespace
