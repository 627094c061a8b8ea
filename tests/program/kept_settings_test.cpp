// What an end from outside writes (a signal, the display lost): the
// settings as the program last knew them, with the frame's place as it
// followed the frame, never a place the window was not given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "support/program_reset.h"

namespace {

namespace fs = std::filesystem;

std::string Place(const SWP& swp) {
    return std::to_string(swp.x) + "," + std::to_string(swp.y) + " " + std::to_string(swp.cx) + "x" +
           std::to_string(swp.cy);
}

class KeptSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = fs::temp_directory_path() / ("taskwart-kept-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(config_);
        fs::create_directories(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ResetPlatformAndProgram();
        habMain = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(habMain, 0);
        hiniProfile = PrfOpenProfile(habMain, kProfileName);
        ULONG flags = FCF_TITLEBAR;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "Taskwart", 0, 0, 1, nullptr);
        KeepFrame(hwndFrame);  // as WM_CREATE does
        stored_.swp.x = 300;
        stored_.swp.y = 200;
        stored_.swp.cx = 500;
        stored_.swp.cy = 400;
        stored_.ulView = 8;
        stored_.ulDelay = 7;
        Write(stored_);
    }
    void TearDown() override {
        PrfCloseProfile(hiniProfile);
        ResetPlatformAndProgram();
        fs::remove_all(config_);
    }

    static void Write(SettingsRecord record) {
        PrfWriteProfileData(hiniProfile, kProfileApp, kKeySettings, &record, sizeof record);
    }
    static SettingsRecord Stored() {
        SettingsRecord s{};
        ULONG size = sizeof s;
        PrfQueryProfileData(hiniProfile, kProfileApp, kKeySettings, &s, &size);
        return s;
    }
    // The start-up thread's steps: the stored record read, the frame placed.
    void Read() { KeepStoredSettings(stored_); }
    void PlaceFrame() {
        WinSetWindowPos(hwndFrame, 0, stored_.swp.x, stored_.swp.y, stored_.swp.cx, stored_.swp.cy,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW);
    }
    // The user moves the frame; the client hears of it.
    void Move(LONG x, LONG y, LONG cx, LONG cy) {
        WinSetWindowPos(hwndFrame, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
        KeepFramePlace();
    }
    // An end from outside, on another thread, as the signal watcher does.
    static bool EndFromOutside() {
        bool saved = false;
        std::thread([&] { saved = SaveSettingsForEnd(); }).join();
        return saved;
    }

    fs::path config_;
    HMQ hmq_ = 0;
    SettingsRecord stored_{};
};

TEST_F(KeptSettingsTest, BeforeTheStoredRecordIsReadThereIsNothingToWrite) {
    EXPECT_FALSE(EndFromOutside());
    EXPECT_FALSE(SaveKeptSettings());
    const SettingsRecord now = Stored();
    EXPECT_EQ(std::memcmp(&now, &stored_, sizeof now), 0) << Place(now.swp);
}

// The window exists, hidden at 0,0 0x0, until the start-up thread places
// and shows it; an end before keeps the stored place, through every path
// that stores a place.
TEST_F(KeptSettingsTest, AWindowNeverPlacedNeverOverwritesTheStoredPlace) {
    Read();
    Move(0, 0, 1, 1);  // hidden: not a place the user saw
    Write(SettingsRecord{});
    EXPECT_TRUE(EndFromOutside());
    EXPECT_EQ(Place(Stored().swp), "300,200 500x400");
    EXPECT_EQ(Stored().ulView, 8u);
    EXPECT_EQ(Place(KeepFramePlacement()), "300,200 500x400");  // QuitApplication, WM_SAVEAPPLICATION
    Write(SettingsRecord{});
    EXPECT_TRUE(SaveKeptSettings());
    EXPECT_EQ(Place(Stored().swp), "300,200 500x400");
}

TEST_F(KeptSettingsTest, AnEndFromOutsideWritesTheFramesPlaceAsItFollowedIt) {
    Read();
    PlaceFrame();
    Move(410, 514, 520, 380);
    EXPECT_TRUE(EndFromOutside());
    EXPECT_EQ(Place(Stored().swp), "410,514 520x380");
    EXPECT_EQ(Stored().ulDelay, 7u);
    // The loop's own end writes the place of the last WM_SAVEAPPLICATION or
    // QuitApplication, the stored one while there was none.
    EXPECT_TRUE(SaveKeptSettings());
    EXPECT_EQ(Place(Stored().swp), "300,200 500x400");
    EXPECT_EQ(Place(KeepFramePlacement()), "410,514 520x380");
    EXPECT_TRUE(SaveKeptSettings());
    EXPECT_EQ(Place(Stored().swp), "410,514 520x380");
}

// At an exit that a library makes (the display lost) the windows may
// already be gone: the place last followed is written.
TEST_F(KeptSettingsTest, AFrameAlreadyGoneLeavesThePlaceLastFollowed) {
    Read();
    PlaceFrame();
    Move(10, 20, 330, 240);
    WinDestroyWindow(hwndFrame);
    EXPECT_TRUE(EndFromOutside());
    EXPECT_EQ(Place(Stored().swp), "10,20 330x240");
}

TEST_F(KeptSettingsTest, ChangedViewIntervalAndModeAreWrittenWithoutTheirPlace) {
    Read();
    SettingsRecord changed = stored_;
    changed.ulView = 2;
    changed.fFlowed = 1;
    changed.ulDelay = 11;
    changed.fSwitchList = 1;
    changed.swp = SWP{};  // not where the place comes from
    KeepSettings(changed);
    EXPECT_TRUE(EndFromOutside());
    const SettingsRecord now = Stored();
    EXPECT_EQ(Place(now.swp), "300,200 500x400");
    EXPECT_EQ(now.ulView, 2u);
    EXPECT_EQ(now.fFlowed, 1u);
    EXPECT_EQ(now.ulDelay, 11u);
    EXPECT_EQ(now.fSwitchList, 1u);
    ULONG size = 2;
    BYTE delay[2] = {};
    PrfQueryProfileData(hiniProfile, kProfileApp, kKeyDelay, delay, &size);
    EXPECT_EQ(delay[0], 11);
}

}  // namespace
