// The whole program without a display: start-up, stored settings, the
// loop, and what shutdown writes to the profile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "pm/driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/start_failure.h"
#include "shell/startup.h"
#include "support/program_reset.h"
#include "tasklist/task_list.h"
#include "view/views.h"

namespace {

namespace fs = std::filesystem;

// How Run() brings the program to its end. QuitFromElsewhere has no branch of its own there; it
// takes the final one, which also serves when the frame never appeared.
enum class Ending { Close, QuitFromElsewhere, EndOfSession, CloseWithoutConfigFolder };

// Runs the real TaskwartMain against a configuration folder of its own. A test may prepare the
// profile with Store(), then calls Run(), and reads with Stored() what shutdown wrote. Run() keeps
// the program on the test's thread, while a helper thread waits for the frame and ends it. For
// this reason the program's globals can be checked directly after Run() returns.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep the folders of tests running side by side apart.
        config_ = fs::temp_directory_path() / ("taskwart-startup-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an aborted run with the same name may have left, so each test starts
        // without a profile.
        fs::remove_all(config_);
        fs::create_directories(config_);
        // Must be set before the program or Store() opens the profile, which lies in the taskwart
        // folder below this path.
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        setenv("HELP", TASKWART_SOURCE_DIR "/shell/resources", 1);
        ResetPlatformAndProgram();
        RegisterTaskwartResources();
    }
    void TearDown() override {
        // Platform and program are reset while the folder still exists; it is deleted last.
        ResetPlatformAndProgram();
        unsetenv("HELP");
        fs::remove_all(config_);
    }

    // Stores values in the profile as an earlier run would have.
    void Store(PCSZ key, const void* data, ULONG size) {
        // Opens and closes an anchor and the profile within the call, so nothing is still held
        // when the program opens the same profile.
        HAB hab = WinInitialize(0);
        HINI ini = PrfOpenProfile(hab, "Wart.INI");
        ASSERT_NE(ini, 0u);
        PrfWriteProfileData(ini, "Taskwart", key, const_cast<void*>(data), size);
        PrfCloseProfile(ini);
        WinTerminate(hab);
    }
    // Reads a stored value after the run.
    std::vector<BYTE> Stored(PCSZ key) {
        HAB hab = WinInitialize(0);
        HINI ini = PrfOpenProfile(hab, "Wart.INI");
        std::vector<BYTE> out(4096);
        ULONG size = static_cast<ULONG>(out.size());
        // size goes in as the room in the buffer and comes back as the stored length. A missing
        // key gives an empty vector, which the failed-start test relies on.
        if (!PrfQueryProfileData(ini, "Taskwart", key, out.data(), &size)) size = 0;
        out.resize(size);
        PrfCloseProfile(ini);
        WinTerminate(hab);
        return out;
    }

    // Runs the program until its frame is visible, then ends it. The
    // program's globals belong to its main thread: this thread finds the
    // frame through the window manager, as another program would.
    int Run(Ending ending) {
        std::atomic<bool> shown{false};
        // The wait has to be on a second thread, because TaskwartMain does not return until its
        // message loop ends.
        std::thread closer([&] {
            HWND frame = 0;
            // Limits the wait. After 20 seconds without a visible frame, shown stays false, the
            // last branch is taken whatever ending was asked for, and the expectation at the end
            // fails.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                frame = WinWindowFromID(HWND_DESKTOP, ID_MAINWINDOW);
                if (frame != 0 && WinIsWindowVisible(frame)) {
                    shown = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Let the first refresh and the timer start run.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (ending == Ending::CloseWithoutConfigFolder && shown) {
                // Comes after start-up, so the profile was opened normally and only the writing at
                // shutdown fails.
                fs::remove_all(config_ / "taskwart");  // the folder went away meanwhile
                WinPostMsg(frame, WM_CLOSE, MPVOID, MPVOID);
            } else if (ending == Ending::Close && shown) {
                WinPostMsg(frame, WM_CLOSE, MPVOID, MPVOID);
            } else if (ending == Ending::EndOfSession && shown) {
                // The user moved the window; then the session ends.
                WinSetWindowPos(frame, 0, 123, 234, 300, 200, SWP_MOVE | SWP_SIZE);
                pm::EndSession();
            } else {
                // WM_QUIT ends the loop without a WM_CLOSE being handled first. It is posted to
                // the client window so that it reaches the queue of the program's thread and not
                // this one's.
                WinPostMsg(WinWindowFromID(frame, FID_CLIENT), WM_QUIT, MPVOID, MPVOID);
            }
        });
        const int rc = TaskwartMain();
        // The thread uses locals of this function by reference, so it must be finished before
        // shown is read and the function returns.
        closer.join();
        EXPECT_TRUE(shown) << "the frame never became visible";
        return rc;
    }

    fs::path config_;
};

// Copies the smaller of both sizes: a short value leaves the rest of the record zero, a long one
// cannot write past it. The size mismatch itself is reported as a failure.
SettingsRecord AsSettings(const std::vector<BYTE>& bytes) {
    SettingsRecord s{};
    EXPECT_EQ(bytes.size(), sizeof s);
    std::memcpy(&s, bytes.data(), std::min(bytes.size(), sizeof s));
    return s;
}

TEST_F(StartupTest, FirstRunUsesDefaultsAndWritesThemBack) {
    // Answers each message box with OK, so that an unexpected one does not hold up the run and can
    // be checked afterwards.
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    EXPECT_EQ(Run(Ending::Close), 0);
    // The streamed text is evaluated only when the check fails, so box 0 is not touched while the
    // list is empty.
    EXPECT_TRUE(pmtest::MessageBoxes().empty()) << pmtest::MessageBoxes()[0].text;

    const auto version = Stored("Version");
    // The version is stored with its terminating zero, hence the extra character in the expected
    // string.
    EXPECT_EQ(std::string(version.begin(), version.end()), std::string("Taskwart Version 1.2") + '\0');
    const SettingsRecord s = AsSettings(Stored("Settings"));
    EXPECT_EQ(s.swp.x, 80);
    EXPECT_EQ(s.swp.y, 180);
    EXPECT_EQ(s.swp.cx, 270);
    EXPECT_EQ(s.swp.cy, 240);
    EXPECT_EQ(s.ulView, 4u);
    EXPECT_EQ(s.fFlowed, 0u);
    EXPECT_EQ(s.ulDelay, 5u);
    EXPECT_EQ(s.fSwitchList, 0u);
    // The interval is also kept as a two-byte value, low byte first: 5 is stored as 5, 0.
    EXPECT_EQ(Stored("Delay"), (std::vector<BYTE>{5, 0}));
}

TEST_F(StartupTest, StoredRecordComesBackUnchangedAfterAQuitFromElsewhere) {
    SettingsRecord stored{};
    // The members get odd, differing values, so one that is lost, swapped or recomputed shows up
    // in the byte comparison.
    stored.swp = SWP{0x1234, 300, 400, 50, 60, 7, 8, 0xAAAA5555u, 0x5555AAAAu};
    stored.ulView = 8;
    stored.fFlowed = 2;  // not 1: not flowed, but kept
    stored.ulDelay = 7;
    stored.fSwitchList = 0;
    stored.ulReserved = 0xDEADBEEF;
    Store("Settings", &stored, sizeof stored);
    // Disagrees with the record's 7 on purpose of the check below: the record wins, and Delay is
    // rewritten from it as 7, 0.
    const BYTE oldDelay[2] = {9, 0};
    Store("Delay", oldDelay, 2);

    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    // Ending by WM_QUIT must leave the stored window place alone, unlike the end of the session,
    // which records the current one.
    EXPECT_EQ(Run(Ending::QuitFromElsewhere), 0);
    const auto bytes = Stored("Settings");
    // Asserted first, because memcmp reads 56 bytes from the vector.
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(std::memcmp(bytes.data(), &stored, 56), 0);
    EXPECT_EQ(Stored("Delay"), (std::vector<BYTE>{7, 0}));
    // The stored 2 counts as not flowed, although the byte comparison above shows that it was
    // written back as 2.
    EXPECT_FALSE(FlowedOn());
    EXPECT_EQ(CurrentView(), 8u);
}

TEST_F(StartupTest, TheEndOfTheSessionWritesTheSettingsWithTheWindowsPlace) {
    SettingsRecord stored{};
    // The window place stays zero in the stored record, so the position found afterwards can only
    // have come from the running window.
    stored.ulView = 2;
    stored.ulDelay = 9;
    Store("Settings", &stored, sizeof stored);
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    EXPECT_EQ(Run(Ending::EndOfSession), 0);
    const SettingsRecord s = AsSettings(Stored("Settings"));
    EXPECT_EQ(s.swp.x, 123);
    EXPECT_EQ(s.swp.y, 234);
    EXPECT_EQ(s.swp.cx, 300);
    EXPECT_EQ(s.swp.cy, 200);
    EXPECT_EQ(s.ulView, 2u);
    EXPECT_EQ(Stored("Delay"), (std::vector<BYTE>{9, 0}));
}

TEST_F(StartupTest, SettingsThatCannotBeWrittenAreReportedOnStandardError) {
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    ::testing::internal::CaptureStderr();
    const int rc = Run(Ending::CloseWithoutConfigFolder);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A failed write at shutdown does not change the exit status; it is only reported.
    EXPECT_EQ(rc, 0);
    const std::string path = (config_ / "taskwart" / "Wart.INI").string();
    // Each key is written and reported on its own, so two lines with the same path and reason are
    // expected.
    for (const char* key : {"Settings", "Delay"}) {
        EXPECT_NE(err.find(std::string("kann »") + key + "« nicht in das Profil " + path +
                           " schreiben: Datei oder Verzeichnis nicht gefunden\n"),
                  std::string::npos)
            << err;
    }
}

TEST_F(StartupTest, MissingHelpLibraryGivesBothWarnings) {
    // Replaces the folder set in SetUp, so the help library cannot be found; TearDown removes the
    // variable again.
    setenv("HELP", "/nonexistent", 1);
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    EXPECT_EQ(Run(Ending::Close), 0);
    auto boxes = pmtest::MessageBoxes();
    // Missing help does not stop the start: both warnings appear, in this order, and the run still
    // ends with 0.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Fehler beim Erstellen\nder Hilfe!\nFehlt möglicherweise\nWARTD.HLP?");
    EXPECT_EQ(boxes[1].text, "Fehler beim Erstellen\nder Hilfe!");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.title, "Wichtig!");
        EXPECT_EQ(box.style, 0x4020u);
    }
}

TEST_F(StartupTest, StoredIntervalIsBroughtIntoRange) {
    // 0 is taken as "not set" and becomes the default 5, while other values go to the nearer
    // limit: 1 to 2, 50 to 20. 12 is in range and stays.
    for (auto [storedDelay, expected] : {std::pair{0u, 5u}, {1u, 2u}, {50u, 20u}, {12u, 12u}}) {
        SCOPED_TRACE(storedDelay);
        SettingsRecord stored{};
        stored.ulDelay = storedDelay;
        Store("Settings", &stored, sizeof stored);
        // The loop starts the program several times in one process, so its state is reset each
        // time. The stored record is in the profile and is still there for the run.
        ResetPlatformAndProgram();
        pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
        EXPECT_EQ(Run(Ending::Close), 0);
        EXPECT_EQ(AsSettings(Stored("Settings")).ulDelay, expected);
    }
}

TEST_F(StartupTest, RefusedColumnsWarnAndTheWindowStillOpens) {
    // The fault is set before the run. Run() itself checks that the frame became visible, so the
    // single warning below is the only effect expected.
    pmtest::InjectFault(pmtest::Fault::InsertFieldInfo);
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    EXPECT_EQ(Run(Ending::Close), 0);
    auto boxes = pmtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Kann Spalten nicht einfügen!");
}

// Each start-up step the program cannot run without ends it at once with
// exit status 1, the reason on standard error and in a box, and no window
// left behind.
TEST_F(StartupTest, AStartThatCannotGoOnEndsWithTheReason) {
    // One failing step with the text expected in the message box and the line expected on standard
    // error.
    struct Case {
        pmtest::Fault fault;
        PCSZ text;
        const char* line;
    };
    for (const Case& c : {
             Case{pmtest::Fault::OpenProfile, kNoProfileText,
                  ": Das Profil Wart.INI kann nicht geöffnet werden! Taskwart wird beendet.\n"},
             Case{pmtest::Fault::CreateStdWindow, kNoWindowText,
                  ": Das Hauptfenster kann nicht erstellt werden! Taskwart wird beendet.\n"},
             Case{pmtest::Fault::CreateThread, kNoSetupThreadText,
                  ": Der Aufbau der Liste kann nicht starten! Taskwart wird beendet.\n"},
         }) {
        SCOPED_TRACE(c.line);
        // Each case starts from a reset platform and program before its own fault is injected.
        ResetPlatformAndProgram();
        pmtest::InjectFault(c.fault);
        pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
        ::testing::internal::CaptureStderr();
        // A start that wrongly goes on is ended from outside after a while,
        // so that the case fails here rather than running on.
        std::mutex mutex;
        // Used with the mutex and ended to call off the helper thread. The three are locals shared
        // by reference, so the thread is joined within the same round.
        std::condition_variable changed;
        bool ended = false;
        std::thread ender([&] {
            std::unique_lock lk(mutex);
            // In the expected case the wait ends here as soon as the start has failed. The
            // condition is tested before waiting too, so a notification sent before this thread
            // got here is not missed.
            if (changed.wait_for(lk, std::chrono::seconds(20), [&] { return ended; })) return;
            // After 20 seconds the quit is posted again every 50 ms until the program has
            // returned, since the frame may not exist yet at the first try.
            while (!changed.wait_for(lk, std::chrono::milliseconds(50), [&] { return ended; })) {
                if (HWND frame = WinWindowFromID(HWND_DESKTOP, ID_MAINWINDOW))
                    WinPostMsg(WinWindowFromID(frame, FID_CLIENT), WM_QUIT, MPVOID, MPVOID);
            }
        });
        const int rc = TaskwartMain();
        {
            // The flag is changed under the lock, so the change cannot fall between the helper's
            // test of it and its going to sleep.
            std::lock_guard lk(mutex);
            ended = true;
        }
        changed.notify_all();
        ender.join();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1) << "the start went on";
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        const auto boxes = pmtest::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].title, "Fehler");
        EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONHAND | MB_MOVEABLE);
        EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, ID_MAINWINDOW), 0u) << "a window was left behind";
        // An absent key reads as an empty vector, so this shows that the failed start did not get
        // as far as storing settings.
        EXPECT_TRUE(Stored("Settings").empty()) << "settings written by a start that failed";
    }
}

// A file where the configuration folder should be is no reason not to
// start: standard error says why nothing is kept, the settings live in
// memory for the run, and the file is left as it was.
TEST_F(StartupTest, AFileInTheConfigFoldersPlaceStartsWithTheProfileInMemory) {
    const fs::path folder = config_ / "taskwart";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the program starts.
    std::ofstream(folder) << "kept";
    pmtest::SetMessageBoxResponder([](const pmtest::MessageBoxCall&) { return std::optional<ULONG>(MBID_OK); });
    ::testing::internal::CaptureStderr();
    const int rc = Run(Ending::Close);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(err.find("kann das Profil " + folder.string() + "/Wart.INI nicht öffnen: Ist kein Verzeichnis\n"),
              std::string::npos)
        << err;
    // This sentence belongs to the starts that give up; its absence separates the plain report
    // from a fatal one.
    EXPECT_EQ(err.find("Taskwart wird beendet"), std::string::npos) << err;
    EXPECT_TRUE(pmtest::MessageBoxes().empty()) << pmtest::MessageBoxes()[0].text;
    std::ifstream in(folder);
    // Reads the file back whole: neither start nor shutdown may replace or change it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

}  // namespace
