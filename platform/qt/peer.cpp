#include "peer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>

#include "coords.h"
#include "display_driver.h"
#include "fonts.h"

namespace pmqt {

void Peer::Changed(const pm::internal::WindowInfo&, ULONG) {}

void Peer::Invalidate(const RECTL* rect) {
    QWidget* w = Widget();
    if (!rect) {
        w->update();
    } else {
        w->update(RectlToQt(*rect, PmHeight()));
    }
}

// ---- client windows ---------------------------------------------------------------

ClientPeer::ClientPeer(QtDriver* driver, HWND hwnd, QWidget* parent) : QWidget(parent), Peer(driver, hwnd) {
    // GpiErase fills with the window colour; Qt erases before each paint.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// ---- simple controls ------------------------------------------------------------------

namespace {
constexpr ULONG kStatic = 0x05;
constexpr ULONG kButton = 0x03;
constexpr ULONG kEntryField = 0x06;
constexpr ULONG kSpinButton = 0x20;
}  // namespace

ControlPeer::ControlPeer(QtDriver* driver, HWND hwnd, ULONG predefinedClass, QWidget* parent)
    : QWidget(parent), Peer(driver, hwnd), class_(predefinedClass) {
    setFont(DialogFont());
}

void ControlPeer::Changed(const pm::internal::WindowInfo& info, ULONG changes) {
    style_ = info.style;
    id_ = info.id;
    owner_ = info.owner ? info.owner : info.parent;
    text_ = QString::fromUtf8(info.text.c_str());
    if (!info.font.empty() && (changes & pm::kChangedFont)) {
        setFont(FontFromPmName(info.font));
    }
    setEnabled(!(info.style & WS_DISABLED));
    update();
}

void ControlPeer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // '~' marks a mnemonic in the platform's texts; Qt uses '&'.
    QString text = text_;
    text.replace('&', "&&").replace('~', '&');
    switch (class_) {
    case kButton: {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text;
        if ((style_ & 0x0F) == BS_AUTORADIOBUTTON) {
            style()->drawControl(QStyle::CE_RadioButton, &option, &p, this);
        } else {
            if (style_ & BS_DEFAULT) {
                option.features |= QStyleOptionButton::DefaultButton;
            }
            style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        }
        break;
    }
    case kEntryField:
    case kSpinButton: {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.lineWidth = 1;
        p.fillRect(rect(), palette().base());
        style()->drawPrimitive(QStyle::PE_FrameLineEdit, &frame, &p, this);
        p.setPen(palette().text().color());
        const int align = (class_ == kSpinButton && (style_ & SPBS_JUSTRIGHT)) || (style_ & ES_RIGHT)
                              ? int(Qt::AlignRight)
                              : int(Qt::AlignLeft);
        p.drawText(rect().adjusted(4, 0, -4, 0), align | Qt::AlignVCenter, text_);
        break;
    }
    case kStatic: {
        const ULONG kind = style_ & 0x0F;
        if (kind == SS_GROUPBOX) {
            QStyleOptionGroupBox option;
            option.initFrom(this);
            option.text = text;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            option.textAlignment = Qt::AlignLeft;
            option.lineWidth = 1;
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
        } else if (kind == SS_TEXT) {
            int align = Qt::AlignLeft;
            if (style_ & DT_CENTER) {
                align = Qt::AlignHCenter;
            } else if (style_ & DT_RIGHT) {
                align = Qt::AlignRight;
            }
            p.setPen(palette().windowText().color());
            p.drawText(rect(), align | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, text);
        }
        break;
    }
    default:
        break;
    }
}

void ControlPeer::mouseReleaseEvent(QMouseEvent* event) {
    const HWND hwnd = Window();
    if (class_ != kButton || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) ||
        !hwnd || !QtDriver::InputAllowed(hwnd) || (style_ & 0x0F) == BS_AUTORADIOBUTTON) {
        return;
    }
    // A push button reports its click to its owner, as a command or, for a
    // help button, as a help request.
    QtDriver::HandlerScope scope(Driver());
    WinPostMsg(owner_, (style_ & BS_HELP) ? WM_HELP : WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(id_)),
               MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
}

}  // namespace pmqt
