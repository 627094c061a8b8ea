// A display driver that shows nothing: tests derive from it and override
// only the calls they watch.
#pragma once

#include "pm/driver.h"

namespace testsupport {

class NullDriver : public pm::DisplayDriver {
public:
    void WindowCreated(HWND) override {}
    void WindowDestroyed(HWND) override {}
    void WindowChanged(HWND, ULONG) override {}
    void Invalidate(HWND, const RECTL*) override {}
    void Activate(HWND) override {}
    void WaitForEvents(int) override {}
    void Wake() override {}
    void SetPointer(HPOINTER) override {}
    POINTL PointerPos() override { return {0, 0}; }
    SIZEL ScreenSize() override { return {1024, 768}; }
    bool ShowMessageBox(HWND) override { return false; }
    bool ShowPopupMenu(HWND, LONG, LONG, ULONG) override { return false; }
    SIZEL DialogFontSize() override { return {6, 12}; }
};

}  // namespace testsupport
