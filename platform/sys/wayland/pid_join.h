// Which of sway's views is which toplevel: the foreign-toplevel protocol
// carries no process id, sway's IPC does. Both carry the app id and the
// title; a toplevel takes a view's process id only where that match leaves
// no doubt. Nothing is guessed: a toplevel that no view matches for
// certain keeps the process id 0.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sway_views.h"
#include "toplevel_list.h"

namespace pm::sys {

// What a toplevel learned from its view.
struct ViewMatch {
    std::uint32_t pid = 0;
    std::uint32_t xWindow = 0;  // the X window of an XWayland view, 0 when not known
    bool native = false;        // a Wayland client's: the process id is the socket's peer
};

// Adds a match to *joined for each toplevel not in it yet whose view is
// certain: the two lists agree in length (neither runs ahead of the other),
// and the toplevels with its app id and title are as many as the views
// with them, which all name the same process (one view: its X window too).
// A toplevel keeps its match for good, as its client never changes;
// matches of toplevels that are gone are dropped.
void JoinViews(const std::vector<Toplevel>& toplevels, const std::vector<SwayView>& views,
               std::unordered_map<std::uint32_t, ViewMatch>* joined);

}  // namespace pm::sys
