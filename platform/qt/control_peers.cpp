#include "control_peers.h"

#include <string>

#include <QFocusEvent>

#include "pm/driver.h"
#include "display_driver.h"
#include "fonts.h"

namespace pmqt {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// Runs a user action through the core, unless the window is gone or its
// input is blocked (a disabled ancestor, an open message box).
template <typename Fn>
void Act(Peer* peer, Fn fn) {
    const HWND hwnd = peer->Window();
    if (!hwnd || !QtDriver::InputAllowed(hwnd)) {
        return;
    }
    QtDriver::HandlerScope scope(peer->Driver());
    fn(hwnd);
}

void ApplyCommon(QWidget* w, const pm::driver::WindowInfo& info, ULONG changes) {
    if (!info.font.empty() && (changes & pm::kChangedFont)) {
        w->setFont(FontFromPmName(info.font));
    }
    w->setEnabled(!(info.style & WS_DISABLED));
}

}  // namespace

// ---- push button ------------------------------------------------------------------------

PushButtonPeer::PushButtonPeer(QtDriver* driver, HWND hwnd, QWidget* parent) : QPushButton(parent), Peer(driver, hwnd) {
    setFont(DialogFont());
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Act(this, pm::driver::ButtonClick); });
}

void PushButtonPeer::Changed(const pm::driver::WindowInfo& info, ULONG changes) {
    ApplyCommon(this, info, changes);
    setText(MnemonicText(FromUtf8(info.text)));
    setDefault((info.style & BS_DEFAULT) != 0);
}

// ---- radio button ------------------------------------------------------------------------

RadioButtonPeer::RadioButtonPeer(QtDriver* driver, HWND hwnd, QWidget* parent)
    : QRadioButton(parent), Peer(driver, hwnd) {
    setFont(DialogFont());
    setFocusPolicy(Qt::StrongFocus);
    // The core keeps one button of a group checked; Qt only shows it.
    setAutoExclusive(false);
    connect(this, &QRadioButton::clicked, this, [this] {
        Act(this, pm::driver::ButtonClick);
        if (const HWND self = Window()) {
            setChecked(pm::driver::ButtonChecked(self));  // a click on a checked button keeps it
        }
    });
}

void RadioButtonPeer::Changed(const pm::driver::WindowInfo& info, ULONG changes) {
    ApplyCommon(this, info, changes);
    setText(MnemonicText(FromUtf8(info.text)));
    setChecked(pm::driver::ButtonChecked(info.hwnd));
}

// ---- entry field ---------------------------------------------------------------------------

EntryFieldPeer::EntryFieldPeer(QtDriver* driver, HWND hwnd, QWidget* parent) : QLineEdit(parent), Peer(driver, hwnd) {
    setFont(DialogFont());
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        Act(this, [&text](HWND h) { pm::driver::EntryTyped(h, text.toStdString()); });
    });
}

void EntryFieldPeer::Changed(const pm::driver::WindowInfo& info, ULONG changes) {
    ApplyCommon(this, info, changes);
    setReadOnly((info.style & ES_READONLY) != 0);
    setAlignment((info.style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    setFrame((info.style & ES_MARGIN) != 0);
    const QString text = FromUtf8(info.text);
    if (this->text() != text) {
        setText(text);
        setCursorPosition(0);  // a long text shows its beginning; the field scrolls
    }
}

// ---- spin button ----------------------------------------------------------------------------

SpinButtonPeer::SpinButtonPeer(QtDriver* driver, HWND hwnd, QWidget* parent) : QSpinBox(parent), Peer(driver, hwnd) {
    setFont(DialogFont());
    setFocusPolicy(Qt::StrongFocus);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Every change of the field, typed or corrected by Qt, is the core's
    // typed text; the core decides what value it becomes.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!applying_) {
            Act(this, [&text](HWND h) { pm::driver::SpinTyped(h, text.toStdString()); });
        }
    });
}

void SpinButtonPeer::Changed(const pm::driver::WindowInfo& info, ULONG changes) {
    ApplyCommon(this, info, changes);
    setAlignment((info.style & SPBS_JUSTRIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    setButtonSymbols((info.style & SPBS_MASTER) ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    Apply();
}

void SpinButtonPeer::Apply() {
    pm::driver::SpinInfo spin;
    if (!Window() || !pm::driver::QuerySpin(Window(), &spin)) {
        return;
    }
    applying_ = true;
    const QSignalBlocker block(this);
    if (minimum() != spin.lower || maximum() != spin.upper) {
        setRange(spin.lower, spin.upper);
    }
    // While the user types, the field keeps the typed text and its cursor.
    if (spin.text == std::to_string(spin.value) && value() != spin.value) {
        setValue(spin.value);
    }
    const QString text = FromUtf8(spin.text);
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
    }
    applying_ = false;
}

// Reached by the keyboard or opened with the dialog, the field has its
// text selected and the caret at the end, so that typing replaces the
// number; a click puts the caret where it was clicked.
void SpinButtonPeer::focusInEvent(QFocusEvent* event) {
    QSpinBox::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) {
        lineEdit()->selectAll();  // QSpinBox's own selects backwards, the caret in front
    }
}

// The core decides what a field left empty or half typed shows (the last
// value), before Qt would correct it its own way (to the nearest limit).
void SpinButtonPeer::focusOutEvent(QFocusEvent* event) {
    if (const HWND hwnd = Window()) {
        QtDriver::HandlerScope scope(Driver());
        pm::driver::SpinFocusLost(hwnd);
    }
    QSpinBox::focusOutEvent(event);
}

void SpinButtonPeer::stepBy(int steps) {
    Act(this, [steps](HWND h) { pm::driver::SpinStep(h, steps); });
}

}  // namespace pmqt
