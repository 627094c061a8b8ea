// The built program at the edges of its display and of its life, each on an
// X server of the test's own: a display that stops answering or goes away
// while the program runs, signals during the start, and a double Ctrl+C.
// Whatever happens, the program ends within seconds and the settings it
// knew are in its profile; a window that was never placed never overwrites
// the stored place.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "pm/pm.h"
#include "pm/pmtest.h"
#include "private_display.h"
#include "shell/shared/settings.h"
#include "xcb_properties.h"

namespace {

using namespace std::chrono_literals;
using namespace x11test;
namespace fs = std::filesystem;

constexpr int kScreenHeight = 1024;
// How long the program may take to end; it promises a few seconds, a
// loaded machine gets more.
constexpr auto kEndLimit = 20s;
constexpr auto kStartLimit = 60s;

// The test's own client of the private display: finds the program's main
// window, moves it as a window manager would, and waits until the program
// has handled everything sent to it so far.
class Client {
public:
    explicit Client(const std::string& display) {
        conn_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(conn_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        pid_ = InternAtom(conn_, "_NET_WM_PID");
        name_ = InternAtom(conn_, "_NET_WM_NAME");
        protocols_ = InternAtom(conn_, "WM_PROTOCOLS");
        ping_ = InternAtom(conn_, "_NET_WM_PING");
        // Answers to pings come to the root with one of these masks.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn_);
    }
    ~Client() { xcb_disconnect(conn_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return root_ != XCB_NONE; }

    // The mapped top-level window of `pid` titled "Taskwart", or XCB_NONE.
    xcb_window_t MainWindow(pid_t pid) {
        xcb_window_t found = XCB_NONE;
        auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
        if (!tree) return found;
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
            auto* attrs = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, kids[i]), nullptr);
            const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
            if (!viewable) continue;
            const auto owner = Property32(conn_, kids[i], pid_, XCB_ATOM_CARDINAL);
            if (!owner.empty() && owner[0] == static_cast<std::uint32_t>(pid) &&
                PropertyText(conn_, kids[i], name_) == "Taskwart") {
                found = kids[i];
            }
        }
        std::free(tree);
        return found;
    }

    void Configure(xcb_window_t w, int x, int y, int cx, int cy) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                        static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy)};
        xcb_configure_window(
            conn_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values);
        xcb_flush(conn_);
    }

    // Pings the window (_NET_WM_PING) and waits for the answer.
    bool Ping(xcb_window_t w, std::chrono::milliseconds limit) { return AwaitPong(SendPing(w), limit); }

    // Sends a ping without waiting; its stamp is for AwaitPong.
    std::uint32_t SendPing(xcb_window_t w) {
        const std::uint32_t stamp = ++stamp_;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = protocols_;
        ev.data.data32[0] = ping_;
        ev.data.data32[1] = stamp;
        ev.data.data32[2] = w;
        xcb_send_event(conn_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(conn_);
        return stamp;
    }

    // Waits for the answer to the ping with `stamp`.
    bool AwaitPong(std::uint32_t stamp, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
            ::poll(&p, 1, 50);
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                bool pong = false;
                if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    pong = m->window == root_ && m->data.data32[0] == ping_ && m->data.data32[1] == stamp;
                }
                std::free(e);
                if (pong) return true;
            }
            if (xcb_connection_has_error(conn_)) return false;
        }
        return false;
    }

    // The window's place in the program's desktop coordinates (lower-left
    // origin), as the X server has it.
    SWP PlaceOf(xcb_window_t w) {
        SWP swp{};
        auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        if (g) {
            swp.x = g->x;
            swp.y = kScreenHeight - g->y - g->height;
            swp.cx = g->width;
            swp.cy = g->height;
        }
        std::free(g);
        return swp;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pid_ = XCB_NONE, name_ = XCB_NONE, protocols_ = XCB_NONE, ping_ = XCB_NONE;
    std::uint32_t stamp_ = 0;
};

SettingsRecord StoredRecord() {
    SettingsRecord s{};
    s.swp.x = 300;
    s.swp.y = 200;
    s.swp.cx = 500;
    s.swp.cy = 400;
    s.ulView = 8;
    s.ulDelay = 7;
    return s;
}

std::string Place(const SWP& swp) {
    return std::to_string(swp.x) + "," + std::to_string(swp.y) + " " + std::to_string(swp.cx) + "x" +
           std::to_string(swp.cy);
}

class DisplayEdgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasProgram("Xvfb")) GTEST_SKIP() << "needs Xvfb";
        config_ = fs::temp_directory_path() / ("taskwart-edges-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(config_);
        fs::create_directories(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        pmtest::Reset();
        display_ = std::make_unique<PrivateDisplay>();
        ASSERT_TRUE(display_->Ok()) << "the private X server did not start";
        Store(StoredRecord());
    }
    void TearDown() override {
        program_.reset();
        display_.reset();
        pmtest::Reset();
        if (!config_.empty()) fs::remove_all(config_);
    }

    static void Store(const SettingsRecord& stored) {
        HINI ini = PrfOpenProfile(WinInitialize(0), "Wart.INI");
        PrfWriteProfileData(ini, "Taskwart", "Settings", const_cast<SettingsRecord*>(&stored), sizeof stored);
        PrfCloseProfile(ini);
    }
    static SettingsRecord Stored() {
        SettingsRecord s{};
        ULONG size = sizeof s;
        HINI ini = PrfOpenProfile(WinInitialize(0), "Wart.INI");
        PrfQueryProfileData(ini, "Taskwart", "Settings", &s, &size);
        PrfCloseProfile(ini);
        return s;
    }

    void Start() { program_ = std::make_unique<ProgramProcess>(display_->Name(), config_); }

    // Starts the program and waits for its window; `client` is connected.
    xcb_window_t StartAndFindWindow(Client& client) {
        Start();
        xcb_window_t w = XCB_NONE;
        WaitFor([&] { return (w = client.MainWindow(program_->Pid())) != XCB_NONE; }, kStartLimit);
        return w;
    }

    // Moves and sizes the window and waits until the program has taken the
    // move in: the server sends the window's ConfigureNotify before the
    // ping, and the program answers a ping only once its frame has the
    // place reported before it.
    SWP MoveWindow(Client& client, xcb_window_t w) {
        client.Configure(w, 410, 130, 520, 380);
        EXPECT_TRUE(client.Ping(w, kEndLimit)) << "the program did not answer a ping";
        return client.PlaceOf(w);
    }

    // The program's end within the limit, or a failure that says so.
    int End(const char* after) {
        const std::optional<int> status = program_->WaitForEnd(kEndLimit);
        EXPECT_TRUE(status.has_value()) << "still running " << kEndLimit.count() << " s after " << after
                                        << "; standard error:\n"
                                        << program_->Stderr();
        return status.value_or(-1);
    }

    fs::path config_;
    std::unique_ptr<PrivateDisplay> display_;
    std::unique_ptr<ProgramProcess> program_;
};

void ExpectSettings(const SettingsRecord& got, const SWP& place) {
    EXPECT_EQ(Place(got.swp), Place(place));
    EXPECT_EQ(got.ulView, 8u);
    EXPECT_EQ(got.ulDelay, 7u);
}

TEST_F(DisplayEdgesTest, ASignalWhileTheDisplayIsStoppedEndsWithTheMovedPlaceSaved) {
    Client client(display_->Name());
    ASSERT_TRUE(client.Ok());
    const xcb_window_t w = StartAndFindWindow(client);
    ASSERT_NE(w, XCB_NONE) << "the program's window did not appear; standard error:\n" << program_->Stderr();
    const SWP moved = MoveWindow(client, w);

    display_->Stop();
    program_->Signal(SIGTERM);
    const int status = End("SIGTERM with the display stopped");
    EXPECT_EQ(DescribeStatus(status), "exit code 0");
    ExpectSettings(Stored(), moved);
}

// The move and pings that come close behind it, read by the program in one
// pass over its X events (as a busy machine lets happen): each ping is still
// answered only after the move was taken, so the move is what an end from
// outside saves.
TEST_F(DisplayEdgesTest, AMoveAnsweredTogetherWithItsPingsIsTheSavedPlace) {
    Client client(display_->Name());
    ASSERT_TRUE(client.Ok());
    const xcb_window_t w = StartAndFindWindow(client);
    ASSERT_NE(w, XCB_NONE) << "the program's window did not appear; standard error:\n" << program_->Stderr();
    client.Configure(w, 410, 130, 520, 380);
    std::uint32_t last = 0;
    for (int i = 0; i < 3; ++i) last = client.SendPing(w);
    ASSERT_TRUE(client.AwaitPong(last, kEndLimit)) << "the program did not answer the pings";
    const SWP moved = client.PlaceOf(w);

    display_->Stop();
    program_->Signal(SIGTERM);
    const int status = End("SIGTERM with the display stopped");
    EXPECT_EQ(DescribeStatus(status), "exit code 0");
    ExpectSettings(Stored(), moved);
}

TEST_F(DisplayEdgesTest, ALostDisplaySavesTheMovedPlaceAndSaysSoInGerman) {
    Client client(display_->Name());
    ASSERT_TRUE(client.Ok());
    const xcb_window_t w = StartAndFindWindow(client);
    ASSERT_NE(w, XCB_NONE) << "the program's window did not appear; standard error:\n" << program_->Stderr();
    const SWP moved = MoveWindow(client, w);

    display_->Kill();
    const int status = End("the X server was killed");
    EXPECT_EQ(DescribeStatus(status), "exit code 1");
    EXPECT_NE(program_->Stderr().find("taskwart: Die Verbindung zum X-Server ist abgebrochen. Die Einstellungen sind "
                                      "gesichert.\n"),
              std::string::npos)
        << program_->Stderr();
    ExpectSettings(Stored(), moved);
}

TEST_F(DisplayEdgesTest, ADoubleCtrlCEndsOnceWithTheSettingsSaved) {
    Client client(display_->Name());
    ASSERT_TRUE(client.Ok());
    const xcb_window_t w = StartAndFindWindow(client);
    ASSERT_NE(w, XCB_NONE) << "the program's window did not appear; standard error:\n" << program_->Stderr();
    const SWP moved = MoveWindow(client, w);

    // The second comes as soon as the first was delivered (two sent at once
    // would be one), well within a millisecond.
    program_->Signal(SIGINT);
    const auto sent = Clock::now();
    while (program_->Pending(SIGINT) && Clock::now() - sent < kEndLimit) {
    }
    program_->Signal(SIGINT);
    const int status = End("two SIGINTs");
    EXPECT_EQ(DescribeStatus(status), "exit code 0");
    ExpectSettings(Stored(), moved);
}

// Stopped before the program starts, the display never lets it get far:
// it waits for the server's first answer, with nothing of its own to save.
TEST_F(DisplayEdgesTest, ASignalBeforeTheDisplayAnswersEndsAtOnceAndKeepsTheProfile) {
    display_->Stop();
    Start();
    ASSERT_TRUE(WaitFor([&] { return program_->Catches(SIGTERM); }, kStartLimit))
        << "the program never took SIGTERM over while its display did not answer";
    program_->Signal(SIGTERM);
    const int status = End("SIGTERM while connecting to a stopped display");
    EXPECT_EQ(DescribeStatus(status), "exit code 0");
    const SettingsRecord stored = StoredRecord();
    const SettingsRecord now = Stored();
    EXPECT_EQ(std::memcmp(&now, &stored, sizeof now), 0) << "stored place now " << Place(now.swp);
}

// SIGTERM at a spread of moments of the start: before the window exists,
// before it is placed, while it is shown. Each ends the program with status
// 0, and the stored place, never moved, stays as it was.
TEST_F(DisplayEdgesTest, ASignalDuringTheStartNeverLosesTheStoredPlace) {
    const SettingsRecord stored = StoredRecord();
    for (const int delayMs : {0, 2, 5, 10, 20, 35, 50, 75, 100, 130, 160, 200, 250, 300, 400}) {
        SCOPED_TRACE("SIGTERM " + std::to_string(delayMs) + " ms after the handler was set");
        Store(stored);
        Start();
        ASSERT_TRUE(WaitFor([&] { return program_->Catches(SIGTERM); }, kStartLimit))
            << "the program never took SIGTERM over";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));  // the moment is the test's input
        program_->Signal(SIGTERM);
        const int status = End("an early SIGTERM");
        EXPECT_EQ(DescribeStatus(status), "exit code 0") << program_->Stderr();
        const SettingsRecord now = Stored();
        EXPECT_EQ(Place(now.swp), Place(stored.swp));
        EXPECT_EQ(now.ulView, stored.ulView);
        EXPECT_EQ(now.ulDelay, stored.ulDelay);
        program_.reset();
        if (HasFailure()) break;
    }
}

}  // namespace
