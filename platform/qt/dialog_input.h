// The dialog keyboard for the Qt driver: keys pressed in a dialog's
// controls go to the core's dialog manager first (tabs, groups, Enter,
// Escape, F1, Space on buttons, mnemonics); what it does not use reaches
// the focused widget. Focus set by the user is noted in the core.
#pragma once

#include <QEvent>
#include <QObject>

namespace pmqt {

class QtDriver;

// Called by the driver's application-wide event filter; true when the
// event was used.
bool HandleDialogInput(QtDriver* driver, QObject* watched, QEvent* event);

}  // namespace pmqt
