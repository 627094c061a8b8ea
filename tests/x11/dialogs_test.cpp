// The three dialogs and the list's keyboard on a real X server, used as a
// user uses them: the
// mouse and the keyboard go through the X server (its XTEST extension,
// driven with xdotool), the program runs in this process through the Qt
// driver, and what the user did is checked in the program's own state and
// in the windows it shows.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTextBrowser>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/container.h"
#include "platform/qt/help_window.h"
#include "platform/qt/qt_driver.h"
#include "pm/pmtest.h"
#include "shell/shared/globals.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/settings.h"
#include "shell/startup.h"
#include "tasklist/task_record.h"

extern char** environ;

#include "program_fixture.h"
#include "xcb_properties.h"

namespace {

using namespace std::chrono_literals;

// Every wait of these tests: long enough for a loaded two-core machine
// with thousands of processes, short enough to report before CTest's limit.
constexpr auto kLimit = 40s;

// ---- real input ---------------------------------------------------------------------

// Runs xdotool with `args`; it sends its input through XTEST, as a device
// would. A failure is reported with the command line.
bool Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> line{"xdotool"};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string shown;
    for (const std::string& a : line) shown += (shown.empty() ? "" : " ") + a;
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        ADD_FAILURE() << "cannot run '" << shown << "': " << std::strerror(rc) << " (scripts/test installs xdotool)";
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "'" << shown << "': waitpid: " << std::strerror(errno);
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "'" << shown << "' failed (status " << status << ")";
        return false;
    }
    return true;
}

// A point of a widget on the screen: the X window of its top-level widget
// and the point in that window's pels. The window manager may still move
// the window, so the root position is only asked for at the click.
struct Spot {
    xcb_window_t window = XCB_NONE;
    int x = 0;
    int y = 0;
};

// GUI thread only.
Spot SpotOf(QWidget* widget, QPoint local) {
    QWidget* top = widget->window();
    const QPoint p = widget->mapTo(top, local) * top->devicePixelRatio();
    return {static_cast<xcb_window_t>(top->winId()), p.x(), p.y()};
}
Spot CenterOf(QWidget* widget) { return SpotOf(widget, widget->rect().center()); }

// ---- the program's windows as Qt shows them (GUI thread only) -----------------------

QString Plain(QString text) { return text.remove('&'); }

// A shown top-level window titled `title` that is not a menu.
QWidget* ShownWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<QMenu*>(w) && w->windowTitle() == title) return w;
    }
    return nullptr;
}

QAction* ActionIn(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (Plain(a->text()) == text) return a;
    }
    return nullptr;
}

// The shown popup menu (or submenu) that has an item `text`.
QMenu* ShownMenuWith(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (menu && menu->isVisible() && ActionIn(menu, text)) return menu;
    }
    return nullptr;
}

template <class Widget>
Widget* ChildWithText(QWidget* top, const QString& text) {
    for (Widget* w : top->findChildren<Widget*>()) {
        if (Plain(w->text()) == text) return w;
    }
    return nullptr;
}

// True when `top` is Qt's active window and has the keyboard focus, so
// that keys from the X server reach it.
bool HasKeyboard(QWidget* top) { return top && QApplication::activeWindow() == top && top->isActiveWindow(); }

std::string WindowText(HWND hwnd) {
    char text[512] = {};
    WinQueryWindowText(hwnd, sizeof text, text);
    return text;
}

// ---- the user ---------------------------------------------------------------------------

// The test's own X client and the user's hands, on the user's thread.
class User {
public:
    User() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        clientList_ = Atom("_NET_CLIENT_LIST");
        netName_ = Atom("_NET_WM_NAME");
        utf8_ = Atom("UTF8_STRING");
        pid_ = Atom("_NET_WM_PID");
    }
    ~User() { xcb_disconnect(conn_); }
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    bool Ok() const { return !xcb_connection_has_error(conn_); }

    // Runs fn on the program's GUI thread and waits for it.
    bool Gui(const std::function<void()>& fn) { return pm::internal::RunOnWindowThread(hwndClient, fn); }

    // Waits until pred holds; after the limit, reports what it waited for.
    bool Wait(const std::string& what, const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "gave up after " << std::chrono::seconds(kLimit).count() << " s waiting for " << what;
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // The same with a predicate that looks at the program on its GUI thread.
    bool WaitGui(const std::string& what, const std::function<bool()>& pred) {
        return Wait(what, [&] {
            bool holds = false;
            return Gui([&] { holds = pred(); }) && holds;
        });
    }
    // Waits until the spot of the widget that `find` gives (GUI thread) can
    // be taken, and returns it.
    bool WaitSpot(const std::string& what, const std::function<bool(Spot*)>& find, Spot* spot) {
        return WaitGui(what, [&] { return find(spot); });
    }

    // The spot's place on the screen.
    bool RootPoint(const Spot& spot, int* x, int* y) {
        auto* t = xcb_translate_coordinates_reply(
            conn_,
            xcb_translate_coordinates(conn_, spot.window, root_, static_cast<int16_t>(spot.x),
                                      static_cast<int16_t>(spot.y)),
            nullptr);
        if (!t) {
            ADD_FAILURE() << "X window " << spot.window << " is gone";
            return false;
        }
        *x = t->dst_x;
        *y = t->dst_y;
        std::free(t);
        return true;
    }
    bool MoveTo(const Spot& spot) {
        int x = 0, y = 0;
        return RootPoint(spot, &x, &y) && Xdo({"mousemove", std::to_string(x), std::to_string(y)});
    }
    // Moves the pointer to the spot and clicks there (1 left, 3 right).
    bool Click(const Spot& spot, int button = 1) {
        int x = 0, y = 0;
        return RootPoint(spot, &x, &y) &&
               Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
    }
    // Keys as xdotool names them ("Tab", "shift+F10", "ctrl+a", "1").
    bool Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args{"key", "--delay", "50"};
        args.insert(args.end(), keys.begin(), keys.end());
        return Xdo(args);
    }

    // A top-level window of this process titled `title` in the window
    // manager's list (_NET_CLIENT_LIST).
    bool Listed(const std::string& title) {
        for (xcb_window_t w : Property32(root_, clientList_, XCB_ATOM_WINDOW)) {
            const std::vector<std::uint32_t> pid = Property32(w, pid_, XCB_ATOM_CARDINAL);
            if (!pid.empty() && pid[0] == static_cast<std::uint32_t>(::getpid()) && Text(w, netName_) == title) {
                return true;
            }
        }
        return false;
    }

    // This process's top-level window titled `title` in the window
    // manager's list, or XCB_NONE.
    xcb_window_t Find(const std::string& title) {
        for (xcb_window_t w : Property32(root_, clientList_, XCB_ATOM_WINDOW)) {
            const std::vector<std::uint32_t> pid = Property32(w, pid_, XCB_ATOM_CARDINAL);
            if (!pid.empty() && pid[0] == static_cast<std::uint32_t>(::getpid()) && Text(w, netName_) == title)
                return w;
        }
        return XCB_NONE;
    }
    // A property of 32-bit values of that window.
    std::vector<std::uint32_t> Values(const std::string& title, const char* property, const char* type) {
        const xcb_window_t w = Find(title);
        return w == XCB_NONE ? std::vector<std::uint32_t>{} : Property32(w, Atom(property), Atom(type));
    }
    // The window manager's allowed actions (_NET_WM_ALLOWED_ACTIONS) of that
    // window, as atom names; empty until the window manager has set them.
    std::vector<std::string> AllowedActions(const std::string& title) {
        std::vector<std::string> names;
        for (std::uint32_t atom : Values(title, "_NET_WM_ALLOWED_ACTIONS", "ATOM")) {
            auto* reply = xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, atom), nullptr);
            if (!reply) continue;
            names.emplace_back(xcb_get_atom_name_name(reply),
                               static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
            std::free(reply);
        }
        return names;
    }
    // A plain window of another client (this one) titled `title`, for the
    // window list to show. It goes with the connection.
    void CreateWindow(const std::string& title) {
        const xcb_window_t w = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 900, 40, 220, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, netName_, utf8_, 8, title.size(), title.data());
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                            title.data());
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, pid_, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(conn_, w);
        xcb_flush(conn_);
    }

private:
    xcb_atom_t Atom(const char* name) { return x11test::InternAtom(conn_, name); }
    std::vector<std::uint32_t> Property32(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
        return x11test::Property32(conn_, w, prop, type);
    }
    std::string Text(xcb_window_t w, xcb_atom_t prop) { return x11test::PropertyText(conn_, w, prop); }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t clientList_ = XCB_NONE, netName_ = XCB_NONE, utf8_ = XCB_NONE, pid_ = XCB_NONE;
};

// ---- the program ---------------------------------------------------------------------------

// Starts the program on the X server in text view (one column of short
// rows in a wide window, so the list's background is free right of them)
// and plays its user from a second thread.
class DialogsX11 : public x11test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SettingsRecord stored{};
        stored.swp.x = 40;
        stored.swp.y = 120;
        stored.swp.cx = 900;
        stored.swp.cy = 640;
        stored.ulView = 1;  // text, not flowed
        stored.ulDelay = kDefaultDelay;
        StoreSettings(stored);
    }
    void TearDown() override {
        pmqt::CloseHelpWindow();
        ProgramTest::TearDown();
    }
    static SettingsRecord StoredSettings() {
        SettingsRecord stored{};
        HAB hab = WinInitialize(0);
        HINI ini = PrfOpenProfile(hab, kProfileName);
        ULONG size = sizeof stored;
        PrfQueryProfileData(ini, kProfileApp, kKeySettings, &stored, &size);
        PrfCloseProfile(ini);
        return stored;
    }

    // Runs the program until it ends. `user` runs beside it once the main
    // window is listed and the list is filled; then the program is closed
    // as from its window's close button.
    void Run(const std::function<void(User&)>& user) {
        std::thread thread([&] {
            User me;
            if (!me.Ok()) {
                ADD_FAILURE() << "cannot connect to the X server";
            } else if (me.Wait("the main window titled Taskwart in _NET_CLIENT_LIST",
                               [&] { return me.Listed("Taskwart"); }) &&
                       me.WaitGui("the list shown and filled", [] {
                           QWidget* peer = pmqt::PeerWidget(hwndContainer);
                           auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
                           return peer && peer->isVisible() && cnr && cnr->RecordCount() > 0;
                       })) {
                user(me);
            }
            Close(me);
        });
        TaskwartMain();
        ended_ = true;
        thread.join();
    }

    // WM_CLOSE as the frame's close button gives it; WM_QUIT if the program
    // has not ended after the limit (the failure is reported then).
    void Close(User& me) {
        WinPostMsg(hwndClient, WM_CLOSE, MPVOID, MPVOID);
        if (!me.Wait("the program to end after WM_CLOSE", [&] { return ended_.load(); })) {
            WinPostMsg(hwndClient, WM_QUIT, MPVOID, MPVOID);
        }
    }

    // The list's background, right of the short rows.
    static bool ListBackgroundSpot(User& me, Spot* background) {
        return me.WaitSpot(
            "the list's peer widget",
            [](Spot* spot) {
                QWidget* peer = pmqt::PeerWidget(hwndContainer);
                if (!peer || !peer->isVisible()) return false;
                *spot = SpotOf(peer, QPoint(peer->width() * 3 / 4, peer->height() / 2));
                return true;
            },
            background);
    }

    // Right-clicks the list's background.
    static bool OpenBackgroundMenu(User& me) {
        Spot background;
        if (!ListBackgroundSpot(me, &background)) {
            return false;
        }
        return me.Click(background, 3) &&
               me.WaitGui(
                   "the background popup menu (with \"Einstellungen...\") after a right-click on the "
                   "list's empty background",
                   [] { return ShownMenuWith("Einstellungen...") != nullptr; });
    }

    // The spot of a shown menu's item.
    static bool MenuItemSpot(User& me, const QString& text, Spot* spot) {
        return me.WaitSpot(
            "the menu item \"" + text.toStdString() + "\"",
            [&](Spot* s) {
                QMenu* menu = ShownMenuWith(text);
                if (!menu) return false;
                *s = SpotOf(menu, menu->actionGeometry(ActionIn(menu, text)).center());
                return true;
            },
            spot);
    }

    // Waits for the dialog titled `title` to be shown, listed by the window
    // manager and to have the keyboard.
    static bool WaitDialogWithKeyboard(User& me, const QString& title) {
        const std::string t = title.toStdString();
        return me.WaitGui("the dialog \"" + t + "\" shown", [&] { return ShownWindow(title) != nullptr; }) &&
               me.Wait("the dialog \"" + t + "\" in _NET_CLIENT_LIST", [&] { return me.Listed(t); }) &&
               me.WaitGui("the dialog \"" + t + "\" to be the active window with the keyboard focus",
                          [&] { return HasKeyboard(ShownWindow(title)); });
    }

    // The dialog asks the window manager for a title bar with the close
    // button alone (Motif hints: no minimise or maximise function or
    // button), and the window manager lets it be closed but not maximised.
    // (openbox shows a minimise button all the same.)
    static void ExpectCloseOnly(User& me, const std::string& title) {
        std::vector<std::string> actions;
        me.Wait("the window manager's allowed actions of \"" + title + "\"", [&] {
            actions = me.AllowedActions(title);
            return !actions.empty();
        });
        const auto allowed = [&](const char* name) {
            return std::find(actions.begin(), actions.end(), name) != actions.end();
        };
        EXPECT_TRUE(allowed("_NET_WM_ACTION_CLOSE")) << title;
        for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            EXPECT_FALSE(allowed(action)) << title << " allows " << action;
        }
        const std::vector<std::uint32_t> motif = me.Values(title, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3u) << title << ": no _MOTIF_WM_HINTS";
        constexpr std::uint32_t kFunctionsMinMax = 0x08 | 0x10, kDecorMinMax = 0x20 | 0x40, kFunctionClose = 0x20;
        EXPECT_EQ(motif[1] & kFunctionsMinMax, 0u) << title << ": functions " << motif[1];
        EXPECT_EQ(motif[2] & kDecorMinMax, 0u) << title << ": decorations " << motif[2];
        EXPECT_NE(motif[1] & kFunctionClose, 0u) << title << ": functions " << motif[1];
    }

    // The spot of a button of the shown dialog titled `title`.
    static bool ButtonSpot(User& me, const QString& title, const QString& text, Spot* spot) {
        return me.WaitSpot(
            "the button \"" + text.toStdString() + "\" of \"" + title.toStdString() + "\"",
            [&](Spot* s) {
                QWidget* dialog = ShownWindow(title);
                QAbstractButton* b = dialog ? ChildWithText<QAbstractButton>(dialog, text) : nullptr;
                if (!b || !b->isVisible()) return false;
                *s = CenterOf(b);
                return true;
            },
            spot);
    }

    std::atomic<bool> ended_{false};
};

// Background popup → "Einstellungen...": the interval typed as 10 with the
// keyboard, the window list chosen with the mouse, OK with Enter. The list
// then holds the desktop's windows, among them one this test made, and the
// timer runs at 10 seconds; both are kept in the profile.
TEST_F(DialogsX11, SettingsFromTheBackgroundMenuSwitchToTheWindowListWithTenSeconds) {
    const std::string ownTitle = "Taskwart-Testfenster " + std::to_string(::getpid());
    bool switchListAfterOk = false;
    USHORT delayAfterOk = 0;
    std::string lastTimerStart;
    std::vector<std::string> listed;
    bool everyRecordIsADesktopWindow = false;
    Run([&](User& me) {
        me.CreateWindow(ownTitle);
        if (!me.Wait("the test's own window in _NET_CLIENT_LIST", [&] { return me.Listed(ownTitle); })) return;

        Spot item;
        if (!OpenBackgroundMenu(me) || !MenuItemSpot(me, "Einstellungen...", &item) || !me.Click(item) ||
            !WaitDialogWithKeyboard(me, "Einstellungen")) {
            return;
        }
        ExpectCloseOnly(me, "Einstellungen");
        me.WaitGui("the list hidden while the Settings dialog is open", [] {
            QWidget* peer = pmqt::PeerWidget(hwndContainer);
            return SettingsDialogOpen == 1 && peer && !peer->isVisible();
        });

        // The focus starts in the interval's spin button, its text selected
        // with the caret at the end, so that typing replaces it.
        std::string seen;
        const auto spinShows = [&seen](const QString& text, bool selected) {
            QWidget* dialog = ShownWindow("Einstellungen");
            auto* spin = dialog ? dialog->findChild<QSpinBox*>() : nullptr;
            auto* edit = spin ? spin->findChild<QLineEdit*>() : nullptr;
            if (edit) {
                seen = " (seen: focus " + std::to_string(spin->hasFocus()) + ", text \"" + spin->text().toStdString() +
                       "\", selected \"" + edit->selectedText().toStdString() + "\", caret " +
                       std::to_string(edit->cursorPosition()) + ")";
            }
            if (!spin || !spin->hasFocus() || spin->text() != text) return false;
            return !selected ||
                   (edit && edit->selectedText() == text && edit->cursorPosition() == static_cast<int>(text.size()));
        };
        if (!me.WaitGui("the keyboard focus in the interval's spin button, \"5\" selected with the caret at the end",
                        [&] { return spinShows("5", true); })) {
            ADD_FAILURE() << seen;
            return;
        }
        // Emptied and left, the field shows the last value again, not the
        // lower limit; back in it by Shift+Tab, its text is selected again.
        if (!me.Keys({"BackSpace", "Tab"}) ||
            !me.WaitGui("the emptied field to show 5 again after Tab",
                        [] {
                            QWidget* dialog = ShownWindow("Einstellungen");
                            auto* spin = dialog ? dialog->findChild<QSpinBox*>() : nullptr;
                            return spin && !spin->hasFocus() && spin->text() == "5";
                        }) ||
            !me.Keys({"shift+Tab"}) ||
            !me.WaitGui("the spin button's text selected after Shift+Tab", [&] { return spinShows("5", true); })) {
            return;
        }
        // 5 becomes 10.
        if (!me.Keys({"1", "0"})) return;
        me.WaitGui("the spin button to show the typed 10", [] {
            QWidget* dialog = ShownWindow("Einstellungen");
            auto* spin = dialog ? dialog->findChild<QSpinBox*>() : nullptr;
            return spin && spin->text() == "10";
        });

        // The mode takes effect at the click.
        Spot radio;
        if (!ButtonSpot(me, "Einstellungen", "Switchlist benutzen", &radio) || !me.Click(radio)) return;
        me.WaitGui("window-list mode at the click on \"Switchlist benutzen\"", [] {
            QWidget* dialog = ShownWindow("Einstellungen");
            auto* button = dialog ? ChildWithText<QAbstractButton>(dialog, "Switchlist benutzen") : nullptr;
            return Settings.fSwitchList == 1 && button && button->isChecked();
        });

        // Enter presses the default button, OK.
        if (!me.Keys({"Return"})) return;
        if (!me.WaitGui("the Settings dialog to close on OK and the list to show again", [] {
                QWidget* peer = pmqt::PeerWidget(hwndContainer);
                return SettingsDialogOpen == 0 && ShownWindow("Einstellungen") == nullptr && peer && peer->isVisible();
            })) {
            return;
        }
        me.WaitGui("the list of the desktop's windows, with the test's own window", [&] {
            auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
            if (!cnr) return false;
            for (PRECORDCORE r = cnr->FirstRecord(); r; r = cnr->NextRecord(r)) {
                if (reinterpret_cast<const TaskRecord*>(r)->szName == ownTitle) return true;
            }
            return false;
        });
        me.Gui([&] {
            switchListAfterOk = Settings.fSwitchList == 1;
            delayAfterOk = LOUSHORT(Settings.ulDelay);
            const std::string prefix = "WinStartTimer hwnd=" + std::to_string(hwndClient) + " id=3000 ";
            for (const std::string& call : pmtest::CallLog()) {
                if (call.rfind(prefix, 0) == 0) lastTimerStart = call.substr(prefix.size());
            }
            // Every record is an entry of the window list as it is now.
            std::vector<unsigned char> block(sizeof(ULONG) + 512 * sizeof(SWENTRY));
            const ULONG n =
                WinQuerySwitchList(habMain, reinterpret_cast<PSWBLOCK>(block.data()), static_cast<ULONG>(block.size()));
            const auto* entries = reinterpret_cast<PSWBLOCK>(block.data())->aswentry;
            auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
            everyRecordIsADesktopWindow = cnr && cnr->RecordCount() > 0;
            for (PRECORDCORE r = cnr ? cnr->FirstRecord() : nullptr; r; r = cnr->NextRecord(r)) {
                const auto* task = reinterpret_cast<const TaskRecord*>(r);
                listed.push_back(task->szName);
                const bool found = std::any_of(entries, entries + n, [&](const SWENTRY& e) {
                    return e.hswitch == task->hswitch && e.swctl.hwnd == task->hwndTask &&
                           std::string(e.swctl.szSwtitle) == task->szName;
                });
                everyRecordIsADesktopWindow = everyRecordIsADesktopWindow && found && task->hwndTask != 0;
            }
        });
    });
    EXPECT_TRUE(switchListAfterOk);
    EXPECT_EQ(delayAfterOk, 10);
    EXPECT_EQ(lastTimerStart, "ms=10000") << "the refresh timer was not restarted with the new interval";
    EXPECT_NE(std::find(listed.begin(), listed.end(), ownTitle), listed.end());
    EXPECT_TRUE(everyRecordIsADesktopWindow) << "a record is not a window of the desktop's window list";
    const SettingsRecord stored = StoredSettings();
    EXPECT_EQ(stored.fSwitchList, 1u);
    EXPECT_EQ(LOUSHORT(stored.ulDelay), 10);
}

// Home and Shift+F10 in the list → "~Information..." with the mouse: the
// dialog shows the task; F1 there shows panel 106 in German in the help
// window, Escape closes that, OK with the mouse the dialog.
TEST_F(DialogsX11, InformationFromTheTaskMenuAndF1ShowsItsGermanHelp) {
    ULONG pid = 0;
    std::string pidShown;
    std::string helpTitle, panelTitle, panelText;
    Run([&](User& me) {
        // A left click on the background gives the list the keyboard.
        Spot background;
        if (!ListBackgroundSpot(me, &background) || !me.Click(background) ||
            !me.WaitGui("the list to have the keyboard focus", [] {
                QWidget* peer = pmqt::PeerWidget(hwndContainer);
                return peer && HasKeyboard(peer->window()) && peer->hasFocus();
            })) {
            return;
        }
        // Home puts the cursor on the first task; Shift+F10 opens its menu.
        if (!me.Keys({"Home"}) || !me.WaitGui("a cursored task after Home", [&] {
                auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
                PRECORDCORE r = cnr ? cnr->CursoredRecord() : nullptr;
                pid = r ? reinterpret_cast<TaskRecord*>(r)->ulPid : 0;
                return r != nullptr;
            })) {
            return;
        }
        Spot item;
        if (!me.Keys({"shift+F10"}) ||
            !me.WaitGui("the task's popup menu (with \"Information...\") after Shift+F10",
                        [] { return ShownMenuWith("Information...") != nullptr; }) ||
            !MenuItemSpot(me, "Information...", &item) || !me.Click(item) ||
            !WaitDialogWithKeyboard(me, "Information")) {
            return;
        }
        ExpectCloseOnly(me, "Information");
        me.WaitGui("the Information dialog to show the cursored task's PID", [&] {
            pidShown = InfoDialogOpen == 1 ? WindowText(WinWindowFromID(hwndInfoDialog, IDC_INFO_PID)) : "";
            return pidShown == std::to_string(pid);
        });

        if (!me.Keys({"F1"}) || !me.WaitGui("the help window shown after F1 in the Information dialog", [] {
                QWidget* help = pmqt::HelpWindow();
                return help && help->isVisible();
            })) {
            return;
        }
        me.Wait("the help window in _NET_CLIENT_LIST", [&] { return me.Listed("Taskwart Hilfe"); });
        me.Gui([&] {
            QWidget* help = pmqt::HelpWindow();
            helpTitle = help->windowTitle().toStdString();
            panelTitle = help->findChild<QLabel*>("panelTitle")->text().toStdString();
            panelText = help->findChild<QTextBrowser*>("panelText")->toPlainText().toStdString();
        });
        // Escape closes the help window once it has the keyboard.
        if (!me.WaitGui("the help window to have the keyboard", [] { return HasKeyboard(pmqt::HelpWindow()); }) ||
            !me.Keys({"Escape"}) || !me.WaitGui("the help window to close on Escape", [] {
                QWidget* help = pmqt::HelpWindow();
                return !help || !help->isVisible();
            })) {
            return;
        }

        Spot ok;
        if (!ButtonSpot(me, "Information", "OK", &ok) || !me.Click(ok)) return;
        me.WaitGui("the Information dialog to close on a click on OK",
                   [] { return InfoDialogOpen == 0 && ShownWindow("Information") == nullptr; });
    });
    ASSERT_NE(pid, 0u) << "no cursored task";
    EXPECT_EQ(pidShown, std::to_string(pid));
    EXPECT_EQ(helpTitle, "Taskwart Hilfe");
    EXPECT_EQ(panelTitle, "Information");
    EXPECT_NE(panelText.find("Der Dialog „Information“ zeigt die Einzelheiten einer Task"), std::string::npos)
        << panelText;
    EXPECT_NE(panelText.find("Threads: die Anzahl der Threads des Prozesses."), std::string::npos) << panelText;
}

// Background popup → pointing at "~Information" opens its submenu (a click
// there would run its default, the help) → "~Über..." with the mouse; Enter
// presses the About box's OK.
TEST_F(DialogsX11, AboutFromTheInformationSubmenuClosesWithEnter) {
    bool opened = false;
    bool closed = false;
    Run([&](User& me) {
        Spot information, about;
        if (!OpenBackgroundMenu(me) || !MenuItemSpot(me, "Information", &information) || !me.MoveTo(information) ||
            !me.WaitGui("the submenu with \"Über...\" while pointing at \"Information\"",
                        [] { return ShownMenuWith("Über...") != nullptr; }) ||
            !MenuItemSpot(me, "Über...", &about) || !me.Click(about) || !WaitDialogWithKeyboard(me, "Über Taskwart")) {
            return;
        }
        ExpectCloseOnly(me, "Über Taskwart");
        me.Gui([&] { opened = AboutDialogOpen == 1 && hwndAboutDialog != NULLHANDLE; });
        if (!me.Keys({"Return"})) return;
        closed = me.WaitGui("the About box to close on Enter",
                            [] { return AboutDialogOpen == 0 && ShownWindow("Über Taskwart") == nullptr; });
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed);
}

// Typing "xte" into the list selects the first "xterm" after the cursored
// task, as an arrow key would select it. Two processes named so (copies of
// sleep) make sure there is one, and that the first is taken.
TEST_F(DialogsX11, TypingTheStartOfANameSelectsTheFirstTaskSoNamed) {
    const std::filesystem::path xterm = config_ / "xterm";
    std::filesystem::copy_file("/bin/sleep", xterm);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl(xterm.c_str(), "xterm", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    const auto startsWithXte = [](const RECORDCORE* r) {
        const std::string name = reinterpret_cast<const TaskRecord*>(r)->szName;
        return name.size() >= 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'x' &&
               std::tolower(static_cast<unsigned char>(name[1])) == 't' &&
               std::tolower(static_cast<unsigned char>(name[2])) == 'e';
    };
    std::string selectedName;
    bool firstAfterTheCursor = false;
    bool selected = false;
    Run([&](User& me) {
        if (!me.WaitGui("both xterm copies listed", [&] {
                auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
                int found = 0;
                for (PRECORDCORE r = cnr ? cnr->FirstRecord() : nullptr; r; r = cnr->NextRecord(r)) {
                    const ULONG pid = reinterpret_cast<const TaskRecord*>(r)->ulPid;
                    found += std::count(children.begin(), children.end(), static_cast<pid_t>(pid));
                }
                return found == 2;
            })) {
            return;
        }
        Spot background;
        if (!ListBackgroundSpot(me, &background) || !me.Click(background) ||
            !me.WaitGui("the list to have the keyboard focus", [] {
                QWidget* peer = pmqt::PeerWidget(hwndContainer);
                return peer && HasKeyboard(peer->window()) && peer->hasFocus();
            })) {
            return;
        }
        PRECORDCORE start = nullptr;
        if (!me.Keys({"Home"}) || !me.WaitGui("a cursored task after Home", [&] {
                auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
                start = cnr ? cnr->CursoredRecord() : nullptr;
                return start != nullptr;
            })) {
            return;
        }
        if (!Xdo({"type", "--delay", "60", "xte"})) return;
        me.WaitGui("a task named \"xte...\" cursored after typing \"xte\"", [&] {
            auto* cnr = pm::internal::ContainerFromWindow(hwndContainer);
            PRECORDCORE now = cnr ? cnr->CursoredRecord() : nullptr;
            if (now == nullptr || now == start || !startsWithXte(now)) return false;
            selectedName = reinterpret_cast<const TaskRecord*>(now)->szName;
            selected = (now->flRecordAttr & CRA_SELECTED) != 0;
            // The first such record after the one Home cursored, round the end.
            PRECORDCORE first = nullptr;
            for (PRECORDCORE r = cnr->NextRecord(start); r && !first; r = cnr->NextRecord(r)) {
                if (startsWithXte(r)) first = r;
            }
            for (PRECORDCORE r = cnr->FirstRecord(); r && r != start && !first; r = cnr->NextRecord(r)) {
                if (startsWithXte(r)) first = r;
            }
            firstAfterTheCursor = first == now;
            return true;
        });
    });
    for (pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_FALSE(selectedName.empty()) << "no task named \"xte...\" was selected";
    EXPECT_TRUE(selected) << "the task found is selected, as with the arrow keys";
    EXPECT_TRUE(firstAfterTheCursor) << "not the first task named \"xte...\" after the cursored one";
}

}  // namespace
