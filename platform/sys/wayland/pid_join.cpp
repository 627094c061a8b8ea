/*
 * Carries known matches over to the current toplevels, then groups views and toplevels by app id
 * and title and gives a process id to those whose group is unambiguous. The caller's map is the
 * only state that lasts between calls, so each call has to get the same one.
 */
#include "pid_join.h"

#include <string>
#include <string_view>

namespace pm::sys {
namespace {

std::string KeyOf(std::string_view appId, std::string_view title) {
    std::string key;
    key.reserve(appId.size() + 1 + title.size());
    key.append(appId);
    // Without a separator, "ab" with "c" and "a" with "bc" would share a key.
    key.push_back('\0');  // neither text holds a NUL
    key.append(title);
    return key;
}

struct Group {
    std::size_t toplevels = 0;
    std::size_t views = 0;
    const SwayView* first = nullptr;
    bool onePid = true;
    bool native = true;  // no view of the group is an X window
};

}  // namespace

void JoinViews(const std::vector<Toplevel>& toplevels, const std::vector<SwayView>& views,
               std::unordered_map<std::uint32_t, ViewMatch>* joined) {
    // Drop the matches of toplevels that closed.
    std::unordered_map<std::uint32_t, ViewMatch> kept;
    kept.reserve(toplevels.size());
    bool allJoined = true;
    for (const Toplevel& t : toplevels) {
        auto it = joined->find(t.id);
        if (it != joined->end()) {
            kept.emplace(t.id, it->second);
        } else {
            allJoined = false;
        }
    }
    joined->swap(kept);
    if (allJoined || toplevels.size() != views.size()) return;

    std::unordered_map<std::string, Group> groups;
    groups.reserve(views.size());
    for (const SwayView& v : views) {
        Group& g = groups[KeyOf(v.appId, v.title)];
        ++g.views;
        g.native = g.native && v.xWindow == 0;
        if (g.first == nullptr) {
            g.first = &v;
        } else if (g.first->pid != v.pid) {
            g.onePid = false;
        }
    }
    // Toplevels joined earlier count too, because their views are in g.views as well.
    for (const Toplevel& t : toplevels) {
        auto it = groups.find(KeyOf(t.appId, t.title));
        if (it != groups.end()) ++it->second.toplevels;
    }
    for (const Toplevel& t : toplevels) {
        if (joined->count(t.id) != 0) continue;
        auto it = groups.find(KeyOf(t.appId, t.title));
        if (it == groups.end()) continue;
        const Group& g = it->second;
        if (g.toplevels != g.views || !g.onePid || g.first->pid == 0) continue;
        ViewMatch match;
        match.pid = g.first->pid;
        // Two windows alike in both texts, both of pid 70, each get 70, but which X window belongs
        // to which stays open, so it is left 0.
        match.xWindow = g.views == 1 ? g.first->xWindow : 0;
        match.native = g.native;
        joined->emplace(t.id, match);
    }
}

}  // namespace pm::sys
