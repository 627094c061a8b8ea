// Sway's IPC messages on any bytes: as a tree and as a window event they
// are read or ignored, never crash, and the views stay in container order
// without duplicates; the join over them keeps its promise of one process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sys/wayland/pid_join.h"
#include "sys/wayland/sway_views.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pm::sys::SwayViews views;
    views.ApplyTree(text);
    views.ApplyWindowEvent(text);
    const auto& list = views.Views();
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i - 1].con >= list[i].con) std::abort();
    }
    // One toplevel per view, named alike: each joined id is its view's.
    std::vector<pm::sys::Toplevel> toplevels;
    for (std::size_t i = 0; i < list.size(); ++i) {
        pm::sys::Toplevel t;
        t.id = static_cast<std::uint32_t>(i + 1);
        t.title = list[i].title;
        t.appId = list[i].appId;
        toplevels.push_back(t);
    }
    std::unordered_map<std::uint32_t, pm::sys::ViewMatch> joined;
    pm::sys::JoinViews(toplevels, list, &joined);
    for (const auto& [id, match] : joined) {
        if (match.pid == 0) std::abort();
    }
    return 0;
}
