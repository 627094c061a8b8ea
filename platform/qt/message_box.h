// The dialog that shows a core message box. It never runs a loop of its
// own: the core's modal loop keeps running and the answer arrives there as
// WM_COMMAND(button id) posted to the box window.
#pragma once

#include <QDialog>

#include "pm/driver.h"

namespace pmqt {

class MessageBoxDialog : public QDialog {
public:
    MessageBoxDialog(HWND hwndBox, const pm::driver::MessageBoxInfo& info, QWidget* owner);
    HWND Box() const { return hwndBox_; }
    // Answers as if the user had pressed the button with this id.
    void Answer(ULONG id);

protected:
    void reject() override;  // Escape and the window manager's close button
    void closeEvent(QCloseEvent* event) override;

private:
    HWND hwndBox_;
    bool answered_ = false;
};

}  // namespace pmqt
