// Sway's tree and window events read into views, and the join that gives a
// toplevel its view's process id only where the match is certain.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "sys/wayland/pid_join.h"
#include "sys/wayland/sway_views.h"

namespace {

using pm::sys::JoinViews;
using pm::sys::SwayView;
using pm::sys::SwayViews;
using pm::sys::Toplevel;
using pm::sys::ViewMatch;

// A tree as sway sends it, trimmed to what matters: outputs, workspaces,
// a tiled native view, a floating XWayland view and the scratchpad.
constexpr char kTree[] = R"({"id":1,"type":"root","nodes":[
  {"id":3,"type":"output","name":"HEADLESS-1","nodes":[
    {"id":4,"type":"workspace","name":"1","nodes":[
      {"id":7,"type":"con","name":"Fuß","app_id":"foot","pid":120,"shell":"xdg_shell","window":null,
       "nodes":[],"floating_nodes":[]}],
     "floating_nodes":[
      {"id":6,"type":"floating_con","name":"X-Nachricht","app_id":null,"pid":121,"shell":"xwayland",
       "window":4194354,"window_properties":{"class":"Xmessage","instance":"xm"},"nodes":[]}]}]},
  {"id":2,"type":"output","name":"__i3","nodes":[{"id":5,"type":"workspace","name":"__i3_scratch","nodes":[],
    "floating_nodes":[{"id":9,"type":"floating_con","name":"versteckt","app_id":"notiz","pid":122,
      "nodes":[],"floating_nodes":[]}]}]}]})";

// Writes one line per view as "con:appId|title|pid|xWindow", so a whole list compares as one
// string and a wrong order, a missing view and a wrong field all show in the same failure text.
// The foot view reads "7:foot|Fuß|120|0"; the 0 at its end means it has no X window.
std::string Describe(const std::vector<SwayView>& views) {
    std::string out;
    for (const auto& v : views)
        out += std::to_string(v.con) + ":" + v.appId + "|" + v.title + "|" + std::to_string(v.pid) + "|" +
               std::to_string(v.xWindow) + "\n";
    return out;
}

// The order is by container id, not by place in the tree: 7 is read before 6, yet 6 comes first.
// The XWayland view has a null app_id, so its class "Xmessage" stands in for it. Outputs and
// workspaces give no line, while the view in the scratchpad does.
TEST(SwayViews, TreeGivesEveryViewInContainerOrder) {
    SwayViews views;
    ASSERT_TRUE(views.ApplyTree(kTree));
    EXPECT_EQ(Describe(views.Views()),
              "6:Xmessage|X-Nachricht|121|4194354\n7:foot|Fuß|120|0\n9:notiz|versteckt|122|0\n");
}

// One window event and the full listing expected after it. The listing starts from kTree, so a
// case also proves that the other views were left alone.
struct EventCase {
    const char* name;
    const char* event;
    const char* expected;
};

// A new container is added, a title change rewrites the view with the same id, and a close removes
// it. A workspace without a pid and an event cut off in mid-JSON change nothing. Fields of the
// wrong type do not cost the view its place: container 13 has a number as name, an array as
// app_id, a negative pid and a string as window, and is listed as "13:||0|0", with each bad field
// empty or 0.
const EventCase kEventCases[] = {
    {"New", R"({"change":"new","container":{"id":11,"name":"neu","app_id":"a","pid":130}})",
     "6:Xmessage|X-Nachricht|121|4194354\n7:foot|Fuß|120|0\n9:notiz|versteckt|122|0\n11:a|neu|130|0\n"},
    {"Title", R"({"change":"title","container":{"id":7,"name":"anders","app_id":"foot","pid":120}})",
     "6:Xmessage|X-Nachricht|121|4194354\n7:foot|anders|120|0\n9:notiz|versteckt|122|0\n"},
    {"Close", R"({"change":"close","container":{"id":6,"name":"X-Nachricht","pid":121,"window":4194354}})",
     "7:foot|Fuß|120|0\n9:notiz|versteckt|122|0\n"},
    {"NotAView", R"({"change":"new","container":{"id":12,"type":"workspace"}})",
     "6:Xmessage|X-Nachricht|121|4194354\n7:foot|Fuß|120|0\n9:notiz|versteckt|122|0\n"},
    {"Malformed", R"({"change":"new","container":{"id":)",
     "6:Xmessage|X-Nachricht|121|4194354\n7:foot|Fuß|120|0\n9:notiz|versteckt|122|0\n"},
    {"OddFieldTypes", R"({"change":"new","container":{"id":13,"name":5,"app_id":[],"pid":-4,"window":"x"}})",
     "6:Xmessage|X-Nachricht|121|4194354\n7:foot|Fuß|120|0\n9:notiz|versteckt|122|0\n13:||0|0\n"},
};

class SwayWindowEvents : public testing::TestWithParam<EventCase> {};

// Each case gets a fresh SwayViews filled from kTree, so the cases do not depend on their order.
// What ApplyWindowEvent makes of a bad event is judged by the views alone.
TEST_P(SwayWindowEvents, ChangeOneView) {
    SwayViews views;
    ASSERT_TRUE(views.ApplyTree(kTree));
    views.ApplyWindowEvent(GetParam().event);
    EXPECT_EQ(Describe(views.Views()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwayWindowEvents, testing::ValuesIn(kEventCases),
                         [](const testing::TestParamInfo<EventCase>& p) { return p.param.name; });

// Id 6 occurs twice among the same nodes, with different names and pids. The first one read wins,
// so "zwei" and pid 121 appear nowhere.
TEST(SwayViews, ContainerIdTwiceInATreeGivesOneView) {
    SwayViews views;
    ASSERT_TRUE(
        views.ApplyTree(R"({"id":1,"nodes":[{"id":6,"name":"eins","pid":120},{"id":6,"name":"zwei","pid":121}]})"));
    EXPECT_EQ(Describe(views.Views()), "6:|eins|120|0\n");
    // One close must empty the list. Had the duplicate been kept somewhere, it would come to light
    // here as a view that no later event removes.
    views.ApplyWindowEvent(R"({"change":"close","container":{"id":6,"pid":120}})");
    EXPECT_EQ(Describe(views.Views()), "");
}

// "[1,2" is not valid JSON; "[]" is valid but not an object. Both must be refused before the old
// views are given up, so the three from kTree are still there.
TEST(SwayViews, MalformedTreeKeepsTheViews) {
    SwayViews views;
    ASSERT_TRUE(views.ApplyTree(kTree));
    EXPECT_FALSE(views.ApplyTree("[1,2"));
    EXPECT_FALSE(views.ApplyTree("[]"));
    EXPECT_EQ(views.Views().size(), 3u);
}

// Builds 10000 containers nested in each other with one view, pid 5, at the bottom. Each level
// opens an object and an array, and "]}" closes them again, so the text itself is well formed. The
// call still succeeds: too great a depth loses the lowest nodes, it does not reject the tree.
TEST(SwayViews, DeepTreeIsCutNotOverflowed) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += R"({"id":1,"nodes":[)";
    deep += R"({"id":2,"pid":5,"name":"tief"})";
    for (int i = 0; i < 10000; ++i) deep += "]}";
    SwayViews views;
    EXPECT_TRUE(views.ApplyTree(deep));
    EXPECT_TRUE(views.Views().empty());  // no real tree is this deep; its bottom is not read
}

// ---- the join ----

Toplevel T(std::uint32_t id, const char* title, const char* appId) {
    // The id is the key under which JoinViews stores the match; title and appId are what it
    // compares with the views.
    Toplevel t;
    t.id = id;
    t.title = title;
    t.appId = appId;
    return t;
}

// Leaving out xWindow gives 0, which makes the view native in the join's result. A pid of 0 stands
// for an unknown process.
SwayView V(std::int64_t con, const char* title, const char* appId, std::uint32_t pid, std::uint32_t xWindow = 0) {
    SwayView v;
    v.con = con;
    v.title = title;
    v.appId = appId;
    v.pid = pid;
    v.xWindow = xWindow;
    return v;
}

// "id:pid:xWindow:native" for each joined toplevel, in toplevel order.
std::string Joined(const std::vector<Toplevel>& toplevels, const std::unordered_map<std::uint32_t, ViewMatch>& joined) {
    std::string out;
    for (const auto& t : toplevels) {
        auto it = joined.find(t.id);
        // A toplevel without a match is left out, so an empty string means that nothing was
        // joined. The walk follows the toplevels because an unordered_map has no order to compare.
        if (it == joined.end()) continue;
        out += std::to_string(t.id) + ":" + std::to_string(it->second.pid) + ":" + std::to_string(it->second.xWindow) +
               ":" + (it->second.native ? "n" : "x") + " ";
    }
    return out;
}

struct JoinCase {
    const char* name;
    std::vector<Toplevel> toplevels;
    std::vector<SwayView> views;
    const char* expected;
};

// Title and app id together form the key. Two "foot" toplevels against two "foot" views of pid 120
// are certain whichever belongs to which; with pids 120 and 121 both stay unknown, while "eins"
// beside them still gets 122. Two toplevels against one view join nothing, even where one key
// fits. In the last case app id and title run together give "ab" on both sides, "a" with "b" and
// "ab" with "", and must still differ.
const JoinCase kJoinCases[] = {
    {"UniqueMatches",
     {T(1, "Fuß", "foot"), T(2, "X-Nachricht", "Xmessage")},
     {V(6, "X-Nachricht", "Xmessage", 121, 4194354), V(7, "Fuß", "foot", 120)},
     "1:120:0:n 2:121:4194354:x "},
    {"SameKeySameProcess",
     {T(1, "foot", "foot"), T(2, "foot", "foot")},
     {V(6, "foot", "foot", 120), V(7, "foot", "foot", 120)},
     "1:120:0:n 2:120:0:n "},
    {"SameKeyTwoProcessesStayUnknown",
     {T(1, "foot", "foot"), T(2, "foot", "foot"), T(3, "eins", "a")},
     {V(6, "foot", "foot", 120), V(7, "foot", "foot", 121), V(8, "eins", "a", 122)},
     "3:122:0:n "},
    {"ListsOutOfStepJoinNothing", {T(1, "eins", "a"), T(2, "zwei", "a")}, {V(6, "eins", "a", 120)}, ""},
    {"TitleDiffersNoMatch", {T(1, "neu", "a")}, {V(6, "alt", "a", 120)}, ""},
    {"AppIdDiffersNoMatch", {T(1, "eins", "a")}, {V(6, "eins", "b", 120)}, ""},
    {"KeyCountsDiffer", {T(1, "eins", "a"), T(2, "eins", "a")}, {V(6, "eins", "a", 120), V(7, "zwei", "a", 120)}, ""},
    {"UnknownPidIsNoMatch", {T(1, "eins", "a")}, {V(6, "eins", "a", 0)}, ""},
    {"NoSeparatorConfusion", {T(1, "b", "a")}, {V(6, "", "ab", 120)}, ""},
};

class Join : public testing::TestWithParam<JoinCase> {};

// The map starts empty, so every id in the result comes from this one join.
TEST_P(Join, GivesOnlyCertainIds) {
    std::unordered_map<std::uint32_t, ViewMatch> joined;
    JoinViews(GetParam().toplevels, GetParam().views, &joined);
    EXPECT_EQ(Joined(GetParam().toplevels, joined), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Join, testing::ValuesIn(kJoinCases),
                         [](const testing::TestParamInfo<JoinCase>& p) { return p.param.name; });

// The same map goes through all three joins, since JoinViews reads the earlier matches in it as
// well as writing to it.
TEST(JoinViews, MatchOutlivesTitleChangeAndGoesWithTheToplevel) {
    std::unordered_map<std::uint32_t, ViewMatch> joined;
    JoinViews({T(1, "eins", "a"), T(2, "zwei", "b")}, {V(6, "eins", "a", 120), V(7, "zwei", "b", 121)}, &joined);
    ASSERT_EQ(joined.size(), 2u);
    // The title changed on the protocol first; sway has not told yet.
    JoinViews({T(1, "neu", "a"), T(2, "zwei", "b")}, {V(6, "eins", "a", 120), V(7, "zwei", "b", 121)}, &joined);
    // No view is titled "neu" at this point, so 120 can only be the match kept from the first
    // join.
    EXPECT_EQ(joined.at(1).pid, 120u);
    // The second closed.
    JoinViews({T(1, "neu", "a")}, {V(6, "neu", "a", 120)}, &joined);
    EXPECT_EQ(joined.size(), 1u);
    // Id 2 is no longer among the toplevels, so its entry must go; otherwise the map would grow
    // with every closed window.
    EXPECT_EQ(joined.count(2), 0u);
}

}  // namespace
