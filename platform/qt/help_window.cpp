/*
 * Keeps one help window and refills it for each panel. ShowHelpPanel converts the texts from UTF-8
 * and brings them to the GUI thread, where ShowOnGuiThread builds the window if there is none and
 * then sets its texts. Closing the window only hides it, so the next panel reuses it; after
 * CloseHelpWindow has deleted it, the next panel builds a new one.
 */
#include "help_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include "fonts.h"

namespace pmqt {

namespace {

// Escape closes the help window, as it closes the help viewer elsewhere;
// the text browser leaves the key to its window.
class HelpWidget : public QWidget {
public:
    HelpWidget() : QWidget(nullptr, Qt::Window) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// The QPointer turns null by itself when the widget is deleted, which is how ShowOnGuiThread knows
// it must build again.
QPointer<QWidget>& Window() {
    static QPointer<QWidget> window;
    return window;
}

void ShowOnGuiThread(const QString& windowTitle, const QString& panelTitle, const QString& text) {
    QPointer<QWidget>& window = Window();
    if (!window) {
        window = new HelpWidget;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(480, 360);
        auto* layout = new QVBoxLayout(window);
        auto* heading = new QLabel;
        heading->setObjectName("panelTitle");
        QFont bold = DialogFont();
        bold.setBold(true);
        // The dialog font has 8 points, so the heading gets 10.
        bold.setPointSize(bold.pointSize() + 2);
        heading->setFont(bold);
        auto* body = new QTextBrowser;
        body->setObjectName("panelText");
        body->setFont(DialogFont());
        layout->addWidget(heading);
        layout->addWidget(body, 1);
    }
    window->setWindowTitle(windowTitle);
    // The object names set above are the only link to the two children; a name changed in one
    // place alone makes findChild return null here.
    window->findChild<QLabel*>("panelTitle")->setText(panelTitle);
    window->findChild<QTextBrowser*>("panelText")->setPlainText(text);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

void ShowHelpPanel(const std::string& windowTitle, const std::string& panelTitle, const std::string& text) {
    const QString w = QString::fromUtf8(windowTitle.c_str());
    const QString p = QString::fromUtf8(panelTitle.c_str());
    const QString t = QString::fromUtf8(text.c_str());
    if (!qApp) {
        return;
    }
    if (QThread::currentThread() == qApp->thread()) {
        ShowOnGuiThread(w, p, t);
    } else {
        // The call returns before the panel is shown, so the lambda holds its own copies of the
        // texts.
        QMetaObject::invokeMethod(
            qApp, [w, p, t] { ShowOnGuiThread(w, p, t); }, Qt::QueuedConnection);
    }
}

QWidget* HelpWindow() { return Window().data(); }

void CloseHelpWindow() { delete Window().data(); }

}  // namespace pmqt
