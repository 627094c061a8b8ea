// The foreign-toplevel client against the in-process fake compositor:
// toplevels appear, change and close as the compositor's events say, in
// whatever order the events come; requests reach the compositor; a
// compositor that ends or never answers neither hangs nor crashes it.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_compositor.h"
#include "sys/wayland/foreign_toplevel_client.h"
#include "wayland_wait.h"

namespace {

using pm::sys::ForeignToplevelClient;
using wltest::WaitUntil;
using namespace std::chrono_literals;

// Connects a real ForeignToplevelClient to an in-process FakeCompositor and compares the client's
// list with the events the compositor sent. The client takes in events on its own time, so tests
// wait for a state with WaitUntil or Shows instead of reading it once. A table of event sequences
// covers how the list changes; the single tests cover requests, compositors that lack something,
// and the end of a connection. Each test declares the compositor before the client, so the client
// is destroyed first.
std::unique_ptr<ForeignToplevelClient> Connect(FakeCompositor& fake) {
    return ForeignToplevelClient::Start(wl_display_connect_to_fd(fake.ConnectClient()), wltest::kWait);
}

// The listed toplevels as "title|appId|activated" lines, in order.
std::string Describe(const ForeignToplevelClient& client) {
    std::ostringstream out;
    for (const auto& t : client.List().Listed()) out << t.title << '|' << t.appId << '|' << t.activated << '\n';
    return out.str();
}

// Returns as soon as the text matches, so it cannot tell whether a later event would change the
// list again; that is why the table test adds a marker.
bool Shows(const ForeignToplevelClient& client, const std::string& expected) {
    return WaitUntil([&] { return Describe(client) == expected; });
}

struct EventCase {
    const char* name;
    // The compositor's events; a marker toplevel added afterwards shows
    // that the client has read them all.
    std::function<void(FakeCompositor&)> events;
    std::string expected;  // before the marker
};

// A trailing false holds back the done event, so the change stays pending; without it the fake
// sends done along with the change.
const EventCase kEventCases[] = {
    {"AppearInOrder",
     [](FakeCompositor& f) {
         f.Add("eins", "a");
         f.Add("zwei", "b");
         f.Add("drei", "a");
     },
     "eins|a|0\nzwei|b|0\ndrei|a|0\n"},
    {"TitleChanges",
     [](FakeCompositor& f) {
         auto id = f.Add("alt", "a");
         f.SetTitle(id, "neu");
     },
     "neu|a|0\n"},
    {"ChangesWaitForDone",
     [](FakeCompositor& f) {
         // The new title is sent without done, so the old one has to stay in the list.
         auto id = f.Add("alt", "a");
         f.SetTitle(id, "halb", false);
     },
     "alt|a|0\n"},
    {"LastTitleBeforeDoneWins",
     [](FakeCompositor& f) {
         auto id = f.Add("alt", "a");
         f.SetTitle(id, "eins", false);
         f.SetTitle(id, "zwei", false);
         f.Done(id);
     },
     "zwei|a|0\n"},
    {"NewToplevelUnlistedUntilDone",
     [](FakeCompositor& f) {
         // Announced first but not finished: it is left out and does not hold up the toplevel
         // after it.
         f.Add("früh", "a", false);
         f.Add("fertig", "b");
     },
     "fertig|b|0\n"},
    {"DoneLaterListsIt",
     [](FakeCompositor& f) {
         auto id = f.Add("spät", "a", false);
         f.SetAppId(id, "b", false);
         f.Done(id);
     },
     "spät|b|0\n"},
    {"ClosedBeforeDone",
     [](FakeCompositor& f) {
         // Closed while still pending, so it must not turn up in the list at all.
         auto id = f.Add("nie", "a", false);
         f.Close(id);
     },
     ""},
    {"CloseKeepsTheOthersInOrder",
     [](FakeCompositor& f) {
         f.Add("eins", "a");
         auto id = f.Add("zwei", "a");
         f.Add("drei", "a");
         f.Close(id);
     },
     "eins|a|0\ndrei|a|0\n"},
    {"ActivatedState",
     [](FakeCompositor& f) {
         // Done counts per toplevel. The first is activated with done, and its later deactivation
         // stays pending, so it still shows 1. The done for the second applies that one's
         // activation and must not release the first one's change, hence 1 for both.
         auto a = f.Add("eins", "a");
         auto b = f.Add("zwei", "a");
         f.SetActivated(a, true);
         f.SetActivated(a, false, false);
         f.SetActivated(b, true, false);
         f.Done(b);
     },
     "eins|a|1\nzwei|a|1\n"},
    {"EmptyAndLongTitles",
     [](FakeCompositor& f) {
         // An empty title and app id are still a toplevel, and a long title must arrive uncut.
         f.Add("", "");
         f.Add(std::string(3000, 'x'), "a");
     },
     "||0\n" + std::string(3000, 'x') + "|a|0\n"},
};

class ToplevelEvents : public testing::TestWithParam<EventCase> {};

TEST_P(ToplevelEvents, ListFollowsTheCompositor) {
    FakeCompositor fake;
    auto client = Connect(fake);
    ASSERT_TRUE(client) << "the client did not bind the fake compositor's manager";
    GetParam().events(fake);
    // Events arrive in order, so once the marker is listed everything before it has been handled.
    // Without it ChangesWaitForDone could pass on "alt" before the client had read the title that
    // must be held back.
    fake.Add("marker", "m");
    EXPECT_TRUE(Shows(*client, GetParam().expected + "marker|m|0\n")) << Describe(*client);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToplevelEvents, testing::ValuesIn(kEventCases),
                         [](const testing::TestParamInfo<EventCase>& p) { return p.param.name; });

TEST(ForeignToplevelClient, ListsToplevelsThatExistedBeforeItBound) {
    FakeCompositor fake;
    // Added before the client connects, unlike in the table, so the compositor has to announce it
    // when the client binds.
    fake.Add("vorher", "a");
    auto client = Connect(fake);
    ASSERT_TRUE(client);
    EXPECT_TRUE(Shows(*client, "vorher|a|0\n")) << Describe(*client);
}

TEST(ForeignToplevelClient, RequestsReachTheCompositor) {
    FakeCompositor fake;
    auto a = fake.Add("eins", "a");
    auto b = fake.Add("zwei", "a");
    auto client = Connect(fake);
    ASSERT_TRUE(client);
    // A request needs the client's own id for a toplevel, which exists only once the toplevel is
    // listed.
    ASSERT_TRUE(WaitUntil([&] { return client->List().Listed().size() == 2; }));
    auto listed = client->List().Listed();
    // The client's ids are not the fake's; the two are matched by list position. Sending for the
    // second toplevel first shows that both target and order are kept.
    EXPECT_TRUE(client->Send(listed[1].id, ForeignToplevelClient::Request::Activate));
    EXPECT_TRUE(client->Send(listed[0].id, ForeignToplevelClient::Request::Close));
    ASSERT_TRUE(fake.WaitForRequests(2, wltest::kWait));
    auto requests = fake.Requests();
    EXPECT_EQ(requests[0].toplevel, b);
    EXPECT_EQ(requests[0].what, "activate");
    EXPECT_EQ(requests[1].toplevel, a);
    EXPECT_EQ(requests[1].what, "close");
}

TEST(ForeignToplevelClient, RequestForAClosedToplevelIsDropped) {
    FakeCompositor fake;
    auto gone = fake.Add("weg", "a");
    auto stays = fake.Add("bleibt", "a");
    auto client = Connect(fake);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return client->List().Listed().size() == 2; }));
    // Taken before the close on purpose: listed[0] keeps an id that has gone stale by the time it
    // is used.
    auto listed = client->List().Listed();
    fake.Close(gone);
    ASSERT_TRUE(WaitUntil([&] { return client->List().Listed().size() == 1; }));
    client->Send(listed[0].id, ForeignToplevelClient::Request::Close);     // closed meanwhile
    client->Send(listed[1].id, ForeignToplevelClient::Request::Activate);  // reaches it
    ASSERT_TRUE(fake.WaitForRequests(1, wltest::kWait));
    // The activate was sent after the stale close. Once it has arrived an earlier request would
    // have arrived too, so a count of 1 shows that the close was dropped.
    auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].toplevel, stays);
}

TEST(ForeignToplevelClient, NoSeatNoActivation) {
    FakeCompositor::Options options;
    options.offerSeat = false;
    FakeCompositor fake(options);
    fake.Add("eins", "a");
    auto client = Connect(fake);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return client->List().Listed().size() == 1; }));
    auto id = client->List().Listed()[0].id;
    // Activation has to name a seat and there is none. The close sent afterwards needs no seat;
    // that it is the first request to arrive shows that no activate went out.
    client->Send(id, ForeignToplevelClient::Request::Activate);
    client->Send(id, ForeignToplevelClient::Request::Close);
    ASSERT_TRUE(fake.WaitForRequests(1, wltest::kWait));
    EXPECT_EQ(fake.Requests()[0].what, "close");
}

TEST(ForeignToplevelClient, OlderManagerVersionsServe) {
    FakeCompositor::Options options;
    options.version = 1;
    FakeCompositor fake(options);
    fake.Add("eins", "a");
    auto client = Connect(fake);
    ASSERT_TRUE(client);
    EXPECT_TRUE(Shows(*client, "eins|a|0\n")) << Describe(*client);
}

TEST(ForeignToplevelClient, NoManagerNoClient) {
    FakeCompositor::Options options;
    options.offerManager = false;
    FakeCompositor fake(options);
    // Start gives back an empty pointer here, so callers must check it before use.
    EXPECT_FALSE(Connect(fake));
}

TEST(ForeignToplevelClient, SilentCompositorTimesOut) {
    FakeCompositor::Options options;
    options.answer = false;
    FakeCompositor fake(options);
    auto start = std::chrono::steady_clock::now();
    // Passes its own 200 ms instead of going through Connect: finishing sooner than kWait shows
    // that the timeout given is the one that counts.
    EXPECT_FALSE(ForeignToplevelClient::Start(wl_display_connect_to_fd(fake.ConnectClient()), 200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, wltest::kWait);
}

TEST(ForeignToplevelClient, CompositorGoingAwayEmptiesTheList) {
    FakeCompositor fake;
    fake.Add("eins", "a");
    auto client = Connect(fake);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return client->List().Listed().size() == 1; }));
    auto id = client->List().Listed()[0].id;
    fake.DropClients();
    EXPECT_TRUE(WaitUntil([&] { return !client->Connected(); }));
    // Checked without waiting: by the time Connected turns false the list must already be empty.
    // The id saved earlier is then refused with false.
    EXPECT_TRUE(client->List().Listed().empty());
    EXPECT_FALSE(client->Send(id, ForeignToplevelClient::Request::Activate));
}

TEST(ForeignToplevelClient, FinishedManagerEndsTheList) {
    FakeCompositor fake;
    fake.Add("eins", "a");
    auto client = Connect(fake);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return client->List().Listed().size() == 1; }));
    // The connection itself is not dropped here; the manager ending is enough for the client to
    // count as disconnected and to empty its list.
    fake.Finish();
    EXPECT_TRUE(WaitUntil([&] { return !client->Connected(); }));
    EXPECT_TRUE(client->List().Listed().empty());
}

}  // namespace
