/*
 * Shows a core message box as a Qt dialog and sends the user's answer back as a posted message.
 * The constructor builds icon, text and buttons from the box's info. A pressed button goes through
 * Answer, while Escape and closing go through reject. Both share answered_, so whichever comes
 * first posts the one message the box window gets and hides the dialog.
 */
#include "message_box.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "display_driver.h"
#include "fonts.h"

namespace pmqt {

namespace {

// Only the icon bits of the style count here. SP_CustomBase stands for "no icon", and the
// constructor then leaves the icon label out.
QStyle::StandardPixmap IconOf(ULONG style) {
    switch (style & 0x00F0) {
    case MB_ICONQUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION:
        return QStyle::SP_MessageBoxWarning;
    case MB_ICONASTERISK:
        return QStyle::SP_MessageBoxInformation;
    case MB_ICONHAND:
        return QStyle::SP_MessageBoxCritical;
    default:
        return QStyle::SP_CustomBase;
    }
}

}  // namespace

MessageBoxDialog::MessageBoxDialog(HWND hwndBox, const pm::driver::MessageBoxInfo& info, QWidget* owner)
    : QDialog(owner), hwndBox_(hwndBox) {
    setWindowTitle(QString::fromUtf8(info.title.c_str()));
    setFont(DialogFont());
    // This must come before setWindowModality, because setModal(false) resets the modality to
    // non-modal.
    setModal(false);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);

    auto* body = new QHBoxLayout;
    const QStyle::StandardPixmap icon = IconOf(info.style);
    if (icon != QStyle::SP_CustomBase) {
        auto* iconLabel = new QLabel;
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
        iconLabel->setAlignment(Qt::AlignTop);
        body->addWidget(iconLabel);
    }
    auto* text = new QLabel(QString::fromUtf8(info.text.c_str()));
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setObjectName("text");
    setAccessibleDescription(text->text());  // read out with the title when the box shows
    body->addWidget(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bool first = true;
    for (const pm::driver::MessageBoxButton& b : info.buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text.c_str()));
        button->setObjectName(QStringLiteral("button%1").arg(b.id));
        // Copied because b refers into info, which need not live as long as the button's
        // connection.
        const ULONG id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { Answer(id); });
        if (first) {
            button->setDefault(true);
            button->setFocus();
            first = false;
        }
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
}

void MessageBoxDialog::Answer(ULONG id) {
    if (answered_ || hwndBox_ == 0) {
        return;
    }
    answered_ = true;
    hide();
    QtDriver::HandlerScope scope(CurrentQtDriver());
    // Posted, not sent: the click handler returns before the box window handles the answer.
    WinPostMsg(hwndBox_, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(id)), MPVOID);
}

void MessageBoxDialog::reject() {
    // Closing is the box's own most cautious answer (Cancel, No or OK).
    if (answered_ || hwndBox_ == 0) {
        return;
    }
    answered_ = true;
    hide();
    QtDriver::HandlerScope scope(CurrentQtDriver());
    WinPostMsg(hwndBox_, WM_CLOSE, MPVOID, MPVOID);
}

void MessageBoxDialog::closeEvent(QCloseEvent* event) {
    // Only the core ends the box (by destroying its window).
    event->ignore();
    // The event stays ignored, so Qt leaves the dialog alone; a repeated close finds answered_ set
    // and posts nothing more.
    reject();
}

}  // namespace pmqt
