// The rules by which the switch list takes a window of the X desktop, tried
// on the window's properties alone: no X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/window_filter.h"

namespace {

using pm::sys::ListedWindow;
using pm::sys::ListingContext;
using pm::sys::WindowProperties;

constexpr std::uint32_t kOwnFrame = 0x00a00003;  // an X window of ours, as the display driver reports it
constexpr std::uint32_t kResourcePid = 4711;     // the owner X-Resource names where it knows one

const std::uint32_t kOurPid = static_cast<std::uint32_t>(getpid());
const std::string kLongTitle = std::string(60, 'x') + "äöü";  // the cut at 63 bytes falls inside 'ö'
const std::string kCutTitle = std::string(60, 'x') + "ä";
const std::string kWithNul("Vorne\0Hinten", 12);

struct Case {
    const char* what;
    WindowProperties properties;
    std::string host;
    const char* title;  // nullptr: left out
    std::uint32_t pid;
    bool asksResource;              // X-Resource is asked for the owner
    std::uint32_t resourcePid = 0;  // its answer (0: it does not know)
};

WindowProperties Window(std::string_view netName, std::string_view name = {}, std::string_view machine = "rechner",
                        std::optional<std::uint32_t> pid = 100) {
    WindowProperties p;
    p.window = 0x00c00001;
    p.netName = netName;
    p.name = name;
    p.machine = machine;
    p.netPid = pid;
    return p;
}

WindowProperties With(WindowProperties p, void (*change)(WindowProperties&)) {
    change(p);
    return p;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"_NET_WM_NAME before WM_NAME", Window("Editor ✓", "Alt"), "rechner", "Editor ✓", 100, true},
        {"WM_NAME of type STRING is Latin-1",
         With(Window("", "Datei \xE4"), [](WindowProperties& p) { p.nameIsLatin1 = true; }), "rechner", "Datei ä", 100,
         true},
        {"WM_NAME of type COMPOUND_TEXT is decoded",
         With(Window("",
                     "\x1B-AGr\xFC\xDF"
                     "e"),
              [](WindowProperties& p) { p.nameIsCompoundText = true; }),
         "rechner", "Grüße", 100, true},
        {"WM_NAME of another type is taken as it is", Window("", "Grüße"), "rechner", "Grüße", 100, true},
        {"cut at 63 bytes, not inside a character", Window(kLongTitle), "rechner", kCutTitle.c_str(), 100, true},
        {"a NUL ends the title", Window("", kWithNul), "rechner", "Vorne", 100, true},
        {"no title at all", Window(""), "rechner", "", 100, true},
        {"dock or desktop window", With(Window("Leiste"), [](WindowProperties& p) { p.desktopOrDock = true; }),
         "rechner", nullptr, 0, false},
        {"kept off task bars", With(Window("Versteckt"), [](WindowProperties& p) { p.skipTaskbar = true; }), "rechner",
         nullptr, 0, false},
        {"short name against the fully qualified host", Window("Kurz", {}, "rechner"), "rechner.example.org", "Kurz",
         100, true},
        {"fully qualified name against the short host", Window("Lang", {}, "rechner.example.org"), "rechner", "Lang",
         100, true},
        {"another host: no process id", Window("Fern", {}, "anderswo.example.org"), "rechner", "Fern", 0, false},
        {"a host that only begins alike", Window("Fast", {}, "rechner2.example.org"), "rechner", "Fast", 0, false},
        {"no WM_CLIENT_MACHINE: no process id", Window("Ohne Rechner", {}, ""), "rechner", "Ohne Rechner", 0, false},
        {"no _NET_WM_PID: the owner X-Resource names", Window("Ohne PID", {}, "rechner", std::nullopt), "rechner",
         "Ohne PID", kResourcePid, true, kResourcePid},
        {"no _NET_WM_PID on another host: nothing asked", Window("Fern ohne PID", {}, "anderswo", std::nullopt),
         "rechner", "Fern ohne PID", 0, false},
        // Another program may claim any id, ours too: it is still listed.
        {"an outside window with our process id", Window("Fremd", {}, "rechner", kOurPid), "rechner", "Fremd", kOurPid,
         true},
        // _NET_WM_PID is the client's claim: checked against the owner the X
        // server knows; a window that claims another process's id names none.
        {"X-Resource agrees with _NET_WM_PID", Window("Echt", {}, "rechner", 100), "rechner", "Echt", 100, true, 100},
        {"a window that claims another process's id", Window("Falsch", {}, "rechner", 100), "rechner", "Falsch", 0,
         true, kResourcePid},
        // Ours by its window, whatever id it carries (in a PID namespace
        // the X server names the outer one).
        {"our own frame",
         With(Window("Taskwart", {}, "rechner", std::nullopt), [](WindowProperties& p) { p.window = kOwnFrame; }),
         "rechner", nullptr, 0, false},
    };
    return cases;
}

TEST(WindowFilter, TakesTitlesAndTrustedProcessIdsAndLeavesOutPanelsAndOurOwnWindows) {
    const std::vector<std::uint64_t> own = {0x00a00001, kOwnFrame, 0x00a00007};
    for (const Case& c : Cases()) {
        int asked = 0;
        ListingContext context;
        context.host = c.host;
        context.ownWindows = &own;
        context.resourcePid = [&](std::uint32_t window) {
            ++asked;
            EXPECT_EQ(window, c.properties.window) << c.what;
            return c.resourcePid;
        };
        auto entry = ListedWindow(c.properties, context);
        EXPECT_EQ(asked > 0, c.asksResource) << c.what;
        if (c.title == nullptr) {
            EXPECT_FALSE(entry.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << c.what;
        EXPECT_EQ(entry->window, c.properties.window) << c.what;
        EXPECT_EQ(entry->title, c.title) << c.what;
        EXPECT_EQ(entry->pid, c.pid) << c.what;
    }
}

}  // namespace
