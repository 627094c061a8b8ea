// The program in window-list mode on a Wayland compositor (the fake one,
// with a fake sway for the process ids): the refresh lists the toplevels
// with their titles and ids, "~Umschalten..." and "~Abschießen..." reach the
// compositor, and from process-list mode switching finds a toplevel by its
// process id.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <memory>
#include <optional>
#include <string>

#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/shared/globals.h"
#include "shell/main_window_handlers.h"
#include "shell/resources/resource_ids.h"
#include "support/fake_compositor.h"
#include "support/fake_sway.h"
#include "support/program_fixture.h"
#include "sys/wayland/wayland_desktop.h"
#include "tasklist/task_list.h"
#include "wayland_wait.h"

namespace {

using wltest::WaitUntil;

// Runs the program's own refresh and menu commands against a desktop fed by the two fakes. The
// titles and app ids given to the compositor must match those in sway's tree, or no process id is
// found.
class WindowListMode : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Answers every message box with OK, so that a command which asks first does not wait for
        // a user.
        pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
        foot_ = fake_.Add("Fuß-Terminal", "foot");
        xmessage_ = fake_.Add("X-Nachricht", "Xmessage");
        auto toplevels =
            pm::sys::ForeignToplevelClient::Start(wl_display_connect_to_fd(fake_.ConnectClient()), wltest::kWait);
        ASSERT_TRUE(toplevels);
        auto ipc = pm::sys::SwayIpcClient::Start(sway_.Path());
        ASSERT_TRUE(ipc);
        desktop_ = std::make_shared<pm::sys::WaylandDesktop>(std::move(toplevels), std::move(ipc));
        std::vector<pm::sys::DesktopWindow> windows;
        // Waits for both ids, not just both toplevels, because the tests refresh once and compare
        // at once. The size is checked first, so that the two indexes are valid.
        ASSERT_TRUE(WaitUntil([&] {
            desktop_->Windows({}, &windows);
            return windows.size() == 2 && windows[0].pid != 0 && windows[1].pid != 0;
        })) << "the fake compositor's toplevels or sway's ids did not arrive";
        pm::sys::UseWindowListSource(desktop_);
    }
    // The program stops using the desktop before the rest of the fixture is taken down.
    void TearDown() override {
        pm::sys::UseWindowListSource(nullptr);
        ProgramTest::TearDown();
    }

    // Members are destroyed in reverse order: the desktop's pointer goes first, then the fake
    // sway, then the fake compositor, so the servers outlast the fixture's hold on their client.
    FakeCompositor fake_;
    FakeSway sway_{R"({"id":1,"nodes":[{"id":6,"name":"Fuß-Terminal","app_id":"foot","pid":4715},
                   {"id":7,"name":"X-Nachricht","pid":4729,"window":4194354,"window_properties":{"class":"Xmessage"}}]})"};
    std::shared_ptr<pm::sys::WaylandDesktop> desktop_;
    std::uint32_t foot_ = 0, xmessage_ = 0;
};

TEST_F(WindowListMode, ListsSwitchesAndEndsToplevels) {
    Settings.fSwitchList = 1;
    RefreshTaskList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Fuß-Terminal", "X-Nachricht"}));
    EXPECT_EQ(Pids(), (std::vector<ULONG>{4715, 4729}));

    // The menu commands act on MenuRecord, so setting it stands in for opening the popup menu on
    // that task.
    MenuRecord = RecordWithPid(4729);
    ASSERT_NE(MenuRecord, nullptr);
    OnCommand(hwndClient, IDM_TASK_SWITCH);
    MenuRecord = RecordWithPid(4715);
    ASSERT_NE(MenuRecord, nullptr);
    OnCommand(hwndClient, IDM_TASK_KILL);
    // Ending a toplevel posts a message instead of calling the compositor directly; without the
    // pump the second request would not come.
    pmtest::PumpMessages();  // the posted WM_CLOSE
    ASSERT_TRUE(fake_.WaitForRequests(2, wltest::kWait));
    auto requests = fake_.Requests();
    EXPECT_EQ(requests[0].toplevel, xmessage_);
    EXPECT_EQ(requests[0].what, "activate");
    EXPECT_EQ(requests[1].toplevel, foot_);
    EXPECT_EQ(requests[1].what, "close");
    // The test does not refresh again, so the record must have been removed by the command itself.
    EXPECT_EQ(Names(), (std::vector<std::string>{"X-Nachricht"})) << "the ended task leaves the list at once";
}

TEST_F(WindowListMode, ProcessListSwitchFindsTheToplevelByItsId) {
    Settings.fSwitchList = 0;
    LoadMenus();
    // A process record of the foot process, as the walk would merge it.
    TaskRecord* record = InsertRecord("foot", 4715);
    ASSERT_NE(record, nullptr);
    // With 0 as the window, the handle is looked up by process id alone. 4715 is the pid in sway's
    // view of foot, which links the process record to the toplevel.
    LastSwitchHandle = WinQuerySwitchHandle(0, 4715);
    ASSERT_NE(LastSwitchHandle, 0u);
    MenuRecord = record;
    OnCommand(hwndClient, IDM_TASK_SWITCH);
    ASSERT_TRUE(fake_.WaitForRequests(1, wltest::kWait));
    // The request must name foot's toplevel, although the record was made by hand and knows just
    // the name and the pid.
    EXPECT_EQ(fake_.Requests()[0].toplevel, foot_);
    EXPECT_EQ(fake_.Requests()[0].what, "activate");
}

}  // namespace
