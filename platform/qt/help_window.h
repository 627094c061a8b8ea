// The help viewer: one top-level window that shows the panel the help
// manager displays, titled as the help instance says.
#pragma once

#include <string>

class QWidget;

namespace pmqt {

// Shows (or replaces) the panel in the help window. Any thread: the window
// is updated on the GUI thread.
void ShowHelpPanel(const std::string& windowTitle, const std::string& panelTitle, const std::string& text);
// The help window, null when none was shown (for tests).
QWidget* HelpWindow();
void CloseHelpWindow();

}  // namespace pmqt
