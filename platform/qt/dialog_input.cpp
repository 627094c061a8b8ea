/*
 * Offers the keys of a dialog to the core before the focused Qt widget acts on them, and tells the
 * core where the focus goes. HandleDialogInput finds the control and its dialog and lets go of
 * events that concern neither; HandleKey then turns the key into a dialog key or a mnemonic. Qt
 * announces a key with a ShortcutOverride event first: that pass claims the key, and the press
 * that follows acts on it. A result of true ends the event, false lets Qt go on with it.
 */
#include "dialog_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <optional>

#include "pm/driver.h"
#include "display_driver.h"
#include "peer.h"

namespace pmqt {

namespace {

using pm::driver::DialogKey;

// The control window of the peer that holds the widget, 0 for none.
HWND ControlOf(QWidget* widget) {
    // A widget inside a peer, such as the line edit within a spin box, resolves to the nearest
    // peer above it. The loop ends before the top-level widget is tested, so a frame is not taken
    // for a control.
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* peer = dynamic_cast<Peer*>(w)) {
            return peer->Window();
        }
    }
    return 0;
}

std::optional<DialogKey> DialogKeyOf(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return std::nullopt;
    }
    switch (key->key()) {
    case Qt::Key_Tab:
        return (mods & Qt::ShiftModifier) ? DialogKey::BackTab : DialogKey::Tab;
    case Qt::Key_Backtab:
        return DialogKey::BackTab;
    case Qt::Key_Up:
        return DialogKey::Up;
    case Qt::Key_Down:
        return DialogKey::Down;
    case Qt::Key_Left:
        return DialogKey::Left;
    case Qt::Key_Right:
        return DialogKey::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return DialogKey::Enter;
    case Qt::Key_Escape:
        return DialogKey::Escape;
    case Qt::Key_Space:
        return DialogKey::Space;
    case Qt::Key_F1:
        return DialogKey::Help;
    default:
        return std::nullopt;
    }
}

bool HandleKey(QtDriver* driver, HWND dlg, QKeyEvent* key, bool overrideOnly) {
    const std::optional<DialogKey> dialogKey = DialogKeyOf(key);
    const bool alt = key->modifiers() & Qt::AltModifier;
    const QString letter = key->text().toLower();
    // Accepting the override makes Qt deliver the key as an ordinary press. The core is not called
    // in this pass, or one keystroke would act twice.
    if (overrideOnly) {
        // Keys the dialog may use must reach it as key presses, not as the
        // shortcuts of Qt's button texts.
        if (dialogKey || (alt && letter.size() == 1 && letter[0].isLetterOrNumber())) {
            key->accept();
            return true;
        }
        return false;
    }
    QtDriver::HandlerScope scope(driver);
    if (dialogKey) {
        return pm::driver::DialogKeyPress(dlg, *dialogKey);
    }
    // Alt+O gives no dialog key above and arrives here as "o" with alt set; a plain "o" is offered
    // as well, with alt false.
    if (letter.size() == 1 && letter[0].isLetterOrNumber()) {
        return pm::driver::DialogMnemonic(dlg, letter.toStdString(), alt);
    }
    return false;
}

}  // namespace

bool HandleDialogInput(QtDriver* driver, QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::FocusIn) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key is offered to the dialog once: when it reaches the focus widget.
    if (!widget || (type != QEvent::FocusIn && widget != QApplication::focusWidget())) {
        return false;
    }
    const HWND control = ControlOf(widget);
    const HWND dlg = control ? pm::driver::DialogOf(control) : 0;
    if (!dlg || !QtDriver::InputAllowed(control)) {
        return false;
    }
    if (type == QEvent::FocusIn) {
        pm::driver::NoteDialogFocus(control);
        return false;
    }
    return HandleKey(driver, dlg, static_cast<QKeyEvent*>(event), type == QEvent::ShortcutOverride);
}

}  // namespace pmqt
