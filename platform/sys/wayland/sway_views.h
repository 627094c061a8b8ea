// What sway's IPC says about its windows: the views with their process ids,
// kept up to date from the IPC's window events. The parsing is apart from
// the socket so that every message form can be tried without sway.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pm::sys {

// One of sway's views (a window of a client).
struct SwayView {
    std::int64_t con = 0;       // sway's container id
    std::uint32_t pid = 0;      // 0 when sway does not know it
    std::string appId;          // app_id of a Wayland client, the X class of an XWayland one
    std::string title;          // the window's title
    std::uint32_t xWindow = 0;  // the X window of an XWayland view, else 0
};

// Keeps the views in sway's order (container ids ascending).
class SwayViews {
public:
    // A GET_TREE reply replaces every view; false when it is not a tree.
    bool ApplyTree(std::string_view json);
    // A window event ("new", "title", "close"...) changes one view; false
    // when it is not one.
    bool ApplyWindowEvent(std::string_view json);
    const std::vector<SwayView>& Views() const { return views_; }

private:
    void Put(SwayView view);
    void Remove(std::int64_t con);

    std::vector<SwayView> views_;  // ascending con
};

}  // namespace pm::sys
