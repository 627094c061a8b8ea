// Sway's tree and window events as JSON (nlohmann-json, without
// exceptions: a malformed message is ignored).
#include "sway_views.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace pm::sys {
namespace {

using nlohmann::json;

// A field that is absent, null or of another type gives an empty string.
std::string StringField(const json& node, const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A value that does not fit T becomes 0 instead of wrapping: for a 32-bit T, both -1 and
// 4294967296 give 0.
template <typename T>
T NumberField(const json& node, const char* key) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_number_integer()) return T{};
    auto value = it->get<std::int64_t>();
    if (value < 0 || static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return T{};
    return static_cast<T>(value);
}

// A container that is a view carries the process id field ("pid").
bool IsView(const json& node) { return node.is_object() && node.contains("pid") && node.contains("id"); }

SwayView ViewOf(const json& node) {
    SwayView view;
    auto id = node.find("id");
    view.con = id != node.end() && id->is_number_integer() ? id->get<std::int64_t>() : 0;
    view.pid = NumberField<std::uint32_t>(node, "pid");
    view.title = StringField(node, "name");
    view.appId = StringField(node, "app_id");
    view.xWindow = NumberField<std::uint32_t>(node, "window");
    if (view.appId.empty()) {
        // An XWayland view: sway names its toplevel after the X class.
        auto props = node.find("window_properties");
        if (props != node.end() && props->is_object()) view.appId = StringField(*props, "class");
    }
    return view;
}

// Walks the tree parent first, through tiled and floating children alike. The root has depth 0,
// and anything deeper than 64 is skipped to bound the recursion.
void CollectViews(const json& node, std::vector<SwayView>* out, int depth) {
    if (!node.is_object() || depth > 64) return;
    if (IsView(node)) out->push_back(ViewOf(node));
    for (const char* key : {"nodes", "floating_nodes"}) {
        auto it = node.find(key);
        if (it == node.end() || !it->is_array()) continue;
        for (const json& child : *it) CollectViews(child, out, depth + 1);
    }
}

}  // namespace

bool SwayViews::ApplyTree(std::string_view text) {
    // The last argument turns exceptions off; a syntax error then yields a discarded value, tested
    // next.
    json tree = json::parse(text, nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) return false;
    std::vector<SwayView> views;
    CollectViews(tree, &views, 0);
    // One view per container, in container order: Put and Remove rely on it.
    std::stable_sort(views.begin(), views.end(), [](const SwayView& a, const SwayView& b) { return a.con < b.con; });
    // unique drops only neighbours, hence the sort before it. As that sort is stable, the view met
    // first in the tree stays: ids 9, 4, 9 become 4 and the first 9.
    views.erase(
        std::unique(views.begin(), views.end(), [](const SwayView& a, const SwayView& b) { return a.con == b.con; }),
        views.end());
    // Reached only after a successful parse, so a bad reply leaves the previous views in place.
    views_.swap(views);
    return true;
}

bool SwayViews::ApplyWindowEvent(std::string_view text) {
    json event = json::parse(text, nullptr, false);
    if (event.is_discarded() || !event.is_object()) return false;
    auto container = event.find("container");
    if (container == event.end() || !IsView(*container)) return false;
    SwayView view = ViewOf(*container);
    // Every change other than "close" carries the view's whole state and goes through Put, so an
    // event about a view not yet known adds it.
    if (StringField(event, "change") == "close") {
        Remove(view.con);
    } else {
        Put(std::move(view));
    }
    return true;
}

void SwayViews::Put(SwayView view) {
    // Finds either the view itself or the place that keeps the order: with ids 3 and 7, a view
    // with id 5 goes in before 7.
    auto at = std::lower_bound(views_.begin(), views_.end(), view.con,
                               [](const SwayView& v, std::int64_t con) { return v.con < con; });
    if (at != views_.end() && at->con == view.con) {
        *at = std::move(view);
    } else {
        views_.insert(at, std::move(view));
    }
}

void SwayViews::Remove(std::int64_t con) {
    auto at = std::lower_bound(views_.begin(), views_.end(), con,
                               [](const SwayView& v, std::int64_t c) { return v.con < c; });
    // Without the id check, closing an unknown container would erase the next higher one.
    if (at != views_.end() && at->con == con) views_.erase(at);
}

}  // namespace pm::sys
