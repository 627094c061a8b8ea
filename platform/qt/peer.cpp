/*
 * Implements what the peers share and the two simple kinds, client windows and static controls. A
 * change reaches a static control through Changed, which copies style and text and schedules a
 * repaint; paintEvent then draws from those copies. MnemonicText prepares the texts for Qt's
 * drawing.
 */
#include "peer.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "coords.h"
#include "display_driver.h"
#include "fonts.h"
#include "pointer_image.h"
#include "pm/driver.h"

namespace pmqt {

void Peer::Changed(const pm::driver::WindowInfo&, ULONG) {}

// Only schedules a repaint. A rectangle is converted with the stored PM height, so SetPmHeight
// must have been called with the current height before.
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

// ---- static controls -------------------------------------------------------------------

StaticPeer::StaticPeer(QtDriver* driver, HWND hwnd, QWidget* parent) : QWidget(parent), Peer(driver, hwnd) {
    setFont(DialogFont());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void StaticPeer::Changed(const pm::driver::WindowInfo& info, ULONG changes) {
    style_ = info.style;
    text_ = QString::fromUtf8(info.text.c_str());
    // What a reader says: the text as shown, without the mnemonic mark.
    setAccessibleName(QString(text_).remove(QLatin1Char('~')));
    // The font is set only when the change flags name it, so a mere text or style change does not
    // build it again.
    if (!info.font.empty() && (changes & pm::kChangedFont)) {
        setFont(FontFromPmName(info.font));
    }
    setEnabled(!(info.style & WS_DISABLED));
    update();
}

void StaticPeer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ULONG kind = style_ & pm::driver::kStaticKindMask;
    if (kind == SS_GROUPBOX) {
        QStyleOptionGroupBox option;
        option.initFrom(this);
        option.text = MnemonicText(text_);
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = Qt::AlignLeft;
        option.lineWidth = 1;
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
    } else if (kind == SS_ICON) {
        const HWND hwnd = Window();
        const int side = std::min(width(), height());
        // Asks for at least 32 pels and lets the drawing scale down. In a control of 20 x 48, side
        // is 20 and a 32 x 32 image is requested; it is then fitted to 20 x 20 and drawn at (0,
        // 14). A detached peer has no window handle and draws nothing.
        const QPixmap image = hwnd ? PointerPixmap(pm::driver::StaticIcon(hwnd), std::max(side, 32)) : QPixmap();
        if (!image.isNull()) {
            const QSize size = image.size().scaled(width(), height(), Qt::KeepAspectRatio);
            p.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
        }
    } else if (kind == SS_TEXT) {
        int align = Qt::AlignLeft;
        // Centring wins when both alignment bits are set; with neither the text stays left.
        if (style_ & DT_CENTER) {
            align = Qt::AlignHCenter;
        } else if (style_ & DT_RIGHT) {
            align = Qt::AlignRight;
        }
        p.setPen(palette().windowText().color());
        p.drawText(rect(), align | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, MnemonicText(text_));
    }
}

QAccessible::Role StaticPeer::AccessibleRole() const {
    switch (style_ & 0x0F) {
    case SS_GROUPBOX:
        return QAccessible::Grouping;
    case SS_ICON:
        return QAccessible::Graphic;
    default:
        return QAccessible::StaticText;
    }
}

QString MnemonicText(const QString& text) {
    // '~' marks a mnemonic in the platform's texts; Qt uses '&'.
    QString out = text;
    // The order matters: "~Save & Exit" becomes "~Save && Exit" and then "&Save && Exit". The
    // other way round, the new mnemonic mark would be doubled too and show as a plain ampersand.
    return out.replace('&', "&&").replace('~', '&');
}

}  // namespace pmqt
