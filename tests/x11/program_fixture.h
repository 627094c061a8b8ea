// What the X11 tests of the whole program share: the program installed on
// the real X server through the Qt driver, with a fresh profile of its own
// and the help library from the source tree.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/qt/qt_driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/resources/register_resources.h"
#include "shell/shared/settings.h"
#include "support/program_reset.h"

namespace x11test {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs an X server with a window manager (scripts/test starts one)";
        }
        config_ =
            std::filesystem::temp_directory_path() / ("taskwart-x11-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ::setenv("HELP", TASKWART_SOURCE_DIR "/shell/resources", 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ResetPlatformAndProgram();
        static int argc = 1;
        static char name[] = "taskwart";
        static char* argv[] = {name, nullptr};
        std::string error;
        ASSERT_TRUE(pmqt::InstallDriver(argc, argv, &error)) << error;
        installed_ = true;
        RegisterTaskwartResources();
    }
    void TearDown() override {
        if (installed_) pmqt::RemoveDriver();
        ResetPlatformAndProgram();
        if (!config_.empty()) std::filesystem::remove_all(config_);
    }

    // The settings the program finds in its profile at start.
    static void StoreSettings(const SettingsRecord& stored) {
        HINI ini = PrfOpenProfile(WinInitialize(0), "Wart.INI");
        PrfWriteProfileData(ini, "Taskwart", "Settings", const_cast<SettingsRecord*>(&stored), sizeof stored);
        PrfCloseProfile(ini);
    }

    std::filesystem::path config_;
    bool installed_ = false;
};

}  // namespace x11test
