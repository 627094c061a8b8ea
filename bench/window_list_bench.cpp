// The switch list's reading of the desktop's windows, as window-list mode
// runs it on every refresh (WinQuerySwitchList into the 10,000-byte block),
// with 200 application windows: from a Wayland compositor (the in-process
// fake compositor, and a fake sway's IPC for the process ids) and from the
// X server (the current DISPLAY with a window manager; skipped without).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pm/pm.h"
#include "support/fake_compositor.h"
#include "support/fake_sway.h"
#include "sys/wayland/wayland_desktop.h"

namespace {

// Both benchmarks create this many windows, and their waiting loops test against it before timing
// starts, so changing it changes the load and the readiness check together.
constexpr int kWindows = 200;

// The block's own size is passed as the limit, so the caller's vector alone decides how much room
// the query has. The result is returned so that the timed loops can hand it to DoNotOptimize.
ULONG QueryOnce(std::vector<unsigned char>* block) {
    return WinQuerySwitchList(0, reinterpret_cast<PSWBLOCK>(block->data()), static_cast<ULONG>(block->size()));
}

void BM_WaylandWindowList(benchmark::State& state) {
    FakeCompositor compositor;
    // Both fakes describe the same windows: title and app id go to the compositor, and the same
    // pair with a process id into this JSON tree. For i = 0 the node is id 10, "Fenster 0", pid
    // 1000; for i = 199 it is id 209, "Fenster 199", pid 1199. A comma precedes every node but the
    // first.
    std::string tree = R"({"id":1,"nodes":[)";
    for (int i = 0; i < kWindows; ++i) {
        const std::string title = "Fenster " + std::to_string(i);
        compositor.Add(title, "app");
        tree += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(10 + i) + R"(,"name":")" + title +
                R"(","app_id":"app","pid":)" + std::to_string(1000 + i) + "}";
    }
    tree += "]}";
    FakeSway sway(tree);
    auto toplevels = pm::sys::ForeignToplevelClient::Start(wl_display_connect_to_fd(compositor.ConnectClient()),
                                                           std::chrono::seconds(20));
    auto ipc = pm::sys::SwayIpcClient::Start(sway.Path());
    if (!toplevels || !ipc) {
        state.SkipWithError("the fake compositor or sway did not answer");
        return;
    }
    auto desktop = std::make_shared<pm::sys::WaylandDesktop>(std::move(toplevels), std::move(ipc));
    pm::sys::UseWindowListSource(desktop);
    std::vector<unsigned char> block(10000);
    std::vector<pm::sys::DesktopWindow> windows;
    for (int i = 0; i < 2000; ++i) {  // the clients' threads read the burst
        desktop->Windows({}, &windows);
        // The count alone is not enough, because the process ids come over the separate sway
        // connection and may arrive later than the toplevels. The loop gives up after 2000 waits
        // of 10 ms, about 20 seconds.
        if (windows.size() == kWindows && windows.back().pid != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop above ends the same way on success and on giving up, so the condition is tested
    // again here.
    if (windows.size() != kWindows || windows.back().pid == 0) {
        state.SkipWithError("the toplevels or their ids did not arrive");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(QueryOnce(&block));
    // The fakes end with this function, so the source must not stay in use for a benchmark that
    // runs afterwards.
    pm::sys::UseWindowListSource(nullptr);
}
BENCHMARK(BM_WaylandWindowList)->Unit(benchmark::kMicrosecond);

void BM_X11WindowList(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) {
        state.SkipWithError("needs an X server with a window manager (DISPLAY) and no Wayland session");
        return;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        state.SkipWithError("cannot connect to the X server");
        // xcb_connect returns a connection object even when it fails, and that object still has to
        // be released.
        xcb_disconnect(c);
        return;
    }
    // Asks the server for an atom and waits for the answer, creating the atom if it does not exist
    // yet. A failed request gives XCB_NONE; the reply is allocated by xcb and freed here.
    auto atom = [c](const char* name) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                        nullptr);
        xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING"), netPid = atom("_NET_WM_PID"),
                     clientList = atom("_NET_CLIENT_LIST");
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    char host[256] = {};
    // One byte less than the array is offered, so the last stays zero and strlen below ends even
    // if the name was cut short.
    gethostname(host, sizeof host - 1);
    std::vector<xcb_window_t> created;
    for (int i = 0; i < kWindows; ++i) {
        xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string title = "Fenster " + std::to_string(i);
        const std::uint32_t pid = 1000 + static_cast<std::uint32_t>(i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, static_cast<std::uint32_t>(title.size()),
                            title.data());
        // Format 32 with one element, so the server takes a single 32-bit number; the title above
        // uses format 8, where the length counts bytes.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(std::strlen(host)), host);
        xcb_map_window(c, w);
        created.push_back(w);
    }
    // xcb queues requests on the client side; this sends the windows out before the wait begins.
    xcb_flush(c);
    bool listed = false;
    for (int i = 0; i < 3000 && !listed; ++i) {  // the window manager takes them in
        auto* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        // The list may also hold windows of other programs, hence at least kWindows and not
        // exactly that many. The property has 32-bit items, so value_len counts windows, and the
        // request has room for 4096 of them.
        listed = r != nullptr && r->value_len >= kWindows;
        std::free(r);
        if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pm::sys::UseWindowListSource(nullptr);  // the X server
    std::vector<unsigned char> block(10000);
    if (!listed) {
        // No early return here: the windows and the connection are still released below.
        state.SkipWithError("the window manager did not list the windows");
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(QueryOnce(&block));
    }
    for (xcb_window_t w : created) xcb_destroy_window(c, w);
    xcb_disconnect(c);
}
BENCHMARK(BM_X11WindowList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
