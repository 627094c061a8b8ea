// A popup menu of the core shown as a QMenu. It does not block: the choice
// and the end are reported to the menu control from Qt's event handling,
// inside the core's message loop.
#pragma once

#include <QObject>
#include <QPoint>
#include <memory>

#include "pm/pmbase.h"

class QMenu;

namespace pmqt {

class QtDriver;

class PopupMenu : public QObject {
public:
    PopupMenu(QtDriver* driver, HWND hwndMenu);
    ~PopupMenu() override;

    // Builds the QMenu from the menu's items; false when hwndMenu is no menu.
    bool Build();
    void Show(const QPoint& globalPos);
    HWND Menu() const { return hwndMenu_; }
    QMenu* Widget() const { return menu_.get(); }
    bool Ended() const { return ended_; }
    // The menu window is gone: close without reporting anything.
    void Abandon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(QMenu* qmenu, HWND hwndMenu);
    void Select(HWND hwndMenu, USHORT id);
    void End();

    QtDriver* driver_;
    HWND hwndMenu_;
    std::unique_ptr<QMenu> menu_;
    bool ended_ = false;
};

// '~' marks the mnemonic in the platform's texts, '&' in Qt's.
QString MenuText(const std::string& pmText);

}  // namespace pmqt
