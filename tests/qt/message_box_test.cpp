// Message boxes shown by the driver while the core's modal loop runs.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qt_fixture.h"

namespace {

using qttest::DriverTest;

// The visible message box dialog, or null.
QDialog* OpenBox() {
    // Frames are top-level widgets too, so a box is recognised as a visible QDialog with a label
    // named "text".
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->findChild<QLabel*>("text")) {
            return d;
        }
    }
    return nullptr;
}

// Runs `user` once the box is on the screen, from inside the modal loop.
void WhenBoxShown(const std::function<void(QDialog*)>& user) {
    // Call this before WinMessageBox, which does not return until the box is answered; the timer
    // then fires inside its loop. The timer has no parent and frees itself once a box was found.
    // `user` is captured by value because the caller's function object may be gone by then.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, user] {
        if (QDialog* box = OpenBox()) {
            // Stop before calling `user`: its click may process events, and another tick would
            // answer the box twice. deleteLater is needed because the timer is still emitting its
            // signal.
            poll->stop();
            poll->deleteLater();
            user(box);
        }
    });
    poll->start();
}

struct BoxCase {
    const char* name;
    ULONG style;
    // The labels in the order of the box's children; the first is the one pressed.
    std::vector<QString> buttons;
    bool closeInstead;  // close the box rather than press the first button
    ULONG expected;
};

class MessageBoxTest : public DriverTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, AnswerComesBackThroughTheModalLoop) {
    const BoxCase& c = GetParam();
    qttest::Watchdog watchdog("message box answered through the driver");
    HWND client = 0;
    HWND frame = Frame(&client);
    WinSetWindowPos(frame, 0, 80, 180, 270, 240, SWP_SIZE | SWP_MOVE | SWP_SHOW);

    // The callback fills these while WinMessageBox is still running, so capturing them by
    // reference is sound. They are checked after the call, when the box may no longer exist.
    std::vector<QString> seenButtons;
    QString seenTitle;
    QString seenText;
    bool modal = false;
    bool ownerIsFrame = false;
    QWidget* framePeer = pmqt::PeerWidget(frame);
    WhenBoxShown([&](QDialog* box) {
        seenTitle = box->windowTitle();
        seenText = box->findChild<QLabel*>("text")->text();
        modal = box->windowModality() == Qt::ApplicationModal;
        ownerIsFrame = box->parentWidget() == framePeer;
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            seenButtons.push_back(b->text());
        }
        if (c.closeInstead) {
            box->close();
        } else {
            auto* first = box->findChildren<QPushButton*>().front();
            QTest::mouseClick(first, Qt::LeftButton);
        }
    });
    const ULONG result =
        WinMessageBox(HWND_DESKTOP, frame, "Möchten Sie Taskwart\nwirklich verlassen?", "Wichtig!", 0, c.style);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(seenTitle, QString("Wichtig!"));
    EXPECT_EQ(seenText, QString::fromUtf8("Möchten Sie Taskwart\nwirklich verlassen?"));
    EXPECT_EQ(seenButtons, c.buttons);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(ownerIsFrame);
    // Lets pending events run before looking for a leftover box.
    Pump();
    EXPECT_EQ(OpenBox(), nullptr) << "the box is gone once the core ended it";
}

// Closing counts as Cancel where the box has such a button, and as OK where OK is the sole answer.
// The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTest,
    ::testing::Values(
        BoxCase{"OkCancelOk", MB_OKCANCEL | MB_ICONQUESTION | MB_MOVEABLE, {"OK", "Abbrechen"}, false, MBID_OK},
        BoxCase{"OkCancelClosed", MB_OKCANCEL | MB_ICONQUESTION | MB_MOVEABLE, {"OK", "Abbrechen"}, true, MBID_CANCEL},
        BoxCase{"WarningOk", MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE, {"OK"}, false, MBID_OK},
        BoxCase{"WarningClosed", MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE, {"OK"}, true, MBID_OK}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

}  // namespace
