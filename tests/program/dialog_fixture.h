// Shared set-up of the dialog procedures' tests: the program's container
// and resources, a recording help instance, and the main window's
// procedure driven directly with the messages that open and feed dialogs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/core/controls.h"
#include "platform/core/dialog.h"
#include "shell/main_window.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "support/message_log.h"
#include "support/program_fixture.h"

class DialogTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Stands in for the help instance: HM_DISPLAY_HELP is only recorded.
        hwndHelpInstance =
            WinCreateWindow(HWND_OBJECT, "TestOwner", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    }

    // A command of the popup menus, as the main window receives it.
    void Command(USHORT id) {
        MainControl(hwndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, TRUE));
        pmtest::PumpMessages();
    }
    // The container reports an emphasis change of a record.
    void Emphasis(TaskRecord* record) {
        NOTIFYRECORDEMPHASIS notify{hwndContainer, &record->core, CRA_SELECTED};
        MainControl(hwndClient, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_EMPHASIS), MPFROMP(&notify));
        pmtest::PumpMessages();
    }
    // One tick of the refresh timer.
    void Tick() {
        MainControl(hwndClient, WM_TIMER, MPFROMSHORT(REFRESH_TIMER), MPVOID);
        pmtest::PumpMessages();
    }
    // A message to the dialog, posted as a peer or the window manager would.
    static void Post(HWND dlg, ULONG msg, USHORT id = 0) {
        WinPostMsg(dlg, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        pmtest::PumpMessages();
    }
    static void Key(HWND dlg, pm::internal::DialogKey key) {
        pm::internal::DialogKeyPress(dlg, key);
        pmtest::PumpMessages();
    }

    static std::string Text(HWND dlg, USHORT id) {
        char text[4096];
        WinQueryWindowText(WinWindowFromID(dlg, id), sizeof text, text);
        return text;
    }
    static bool Enabled(HWND dlg, USHORT id) { return WinIsWindowEnabled(WinWindowFromID(dlg, id)) != 0; }
    static int Calls(const std::string& prefix) {
        int n = 0;
        for (const std::string& call : pmtest::CallLog()) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // The help panels asked for since recording started.
    static std::vector<ULONG> HelpPanels(const std::vector<pmtest::RecordedMsg>& got) {
        std::vector<ULONG> panels;
        for (const auto& m : got) {
            if (m.hwnd == hwndHelpInstance && m.msg == HM_DISPLAY_HELP && m.how == pmtest::Delivery::Posted) {
                panels.push_back(LONGFROMMP(m.mp1));
            }
        }
        return panels;
    }
};
