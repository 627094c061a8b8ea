// The Qt 6 Widgets display driver of the platform layer.
//
// The driver gives every window of its thread a peer widget, draws the
// peers from the core's state and turns user input into the platform's own
// messages. The program itself never sees a Qt type.
#pragma once

#include <string>

#include "pm/pmbase.h"

class QWidget;

namespace pmqt {

// Creates the QApplication (unless one exists already) and installs the
// driver for the calling thread, which becomes the GUI thread. `argc` must
// outlive the driver (Qt keeps the reference). Returns false, with a
// one-line reason in *error, when there is no display to connect to; Qt is
// never given the chance to abort the process for that.
bool InstallDriver(int& argc, char** argv, std::string* error);

// Removes the driver from its thread, deletes every peer and, when
// InstallDriver created it, the QApplication. Call on the driver's thread.
void RemoveDriver();

// The peer widget of a window (the dialog of a message box while it is
// shown), or null. For tests and diagnostics.
QWidget* PeerWidget(HWND hwnd);

}  // namespace pmqt
