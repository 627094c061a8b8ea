/*
 * Shows a core menu as a QMenu and reports the choice and the end back to the core. Build must
 * succeed before Show; it fills the QMenu and its submenus recursively and ties every action to
 * the menu window that holds it. A choice runs through Select, which then calls End, while a
 * dismissed menu reaches End through a queued call. The shared ended_ flag lets the end be
 * reported once at most.
 */
#include "popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include "pm/driver.h"
#include "display_driver.h"
#include "fonts.h"

namespace pmqt {

namespace {
// A cascade item whose own click runs its submenu's default item.
constexpr const char* kConditionalItem = "pmConditionalItem";
constexpr const char* kHolder = "pmMenuHolder";
}  // namespace

QString MenuText(const std::string& pmText) {
    QString text = QString::fromUtf8(pmText.c_str());
    text.replace('&', "&&");
    text.replace('~', '&');
    return text;
}

PopupMenu::PopupMenu(QtDriver* driver, HWND hwndMenu) : driver_(driver), hwndMenu_(hwndMenu) {}

PopupMenu::~PopupMenu() = default;

bool PopupMenu::Build() {
    if (!pm::driver::MenuItems(hwndMenu_)) {
        return false;
    }
    menu_ = std::make_unique<QMenu>();
    menu_->setFont(DialogFont());
    Fill(menu_.get(), hwndMenu_);
    // Qt hides the menu before it triggers the chosen action; the end is
    // reported after the choice, as the menu control expects.
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        // After a choice, Select has already ended the menu and this call finds ended_ set; after
        // a dismissal, it is the call that reports the end. With this object as context, Qt drops
        // the call if the PopupMenu is deleted first.
        QMetaObject::invokeMethod(
            this, [this] { End(); }, Qt::QueuedConnection);
    });
    return true;
}

void PopupMenu::Fill(QMenu* qmenu, HWND hwndMenu) {
    const std::vector<pm::driver::MenuItemState>* items = pm::driver::MenuItems(hwndMenu);
    if (!items) {
        return;
    }
    // Submenus get the filter too, because a conditional cascade item can sit at any depth.
    qmenu->installEventFilter(this);
    for (const pm::driver::MenuItemState& item : *items) {
        if (item.style & MIS_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if ((item.style & MIS_SUBMENU) && item.hwndSubMenu) {
            QMenu* sub = qmenu->addMenu(MenuText(item.text));
            sub->setFont(qmenu->font());
            // Must run before the default item is looked up below, as that search goes through the
            // submenu's finished actions.
            Fill(sub, item.hwndSubMenu);
            action = sub->menuAction();
            if (WinQueryWindowULong(item.hwndSubMenu, QWL_STYLE) & MS_CONDITIONALCASCADE) {
                action->setProperty(kConditionalItem, int(item.id));
                // The event filter gets only the action, so the holding menu's handle travels with
                // it.
                action->setProperty(kHolder, qulonglong(hwndMenu));
                const USHORT def = pm::driver::MenuDefaultItem(item.hwndSubMenu);
                for (QAction* a : sub->actions()) {
                    // Separators and nested submenus carry no pmId and read as 0, so a default of
                    // 0, meaning none, must not match them.
                    if (a->property("pmId").toInt() == def && def != 0) {
                        sub->setDefaultAction(a);
                    }
                }
            }
        } else {
            action = qmenu->addAction(MenuText(item.text));
            action->setProperty("pmId", int(item.id));
            const USHORT id = item.id;
            // Captures the menu that directly holds the item, which for a nested item is the
            // submenu and not hwndMenu_.
            connect(action, &QAction::triggered, this, [this, hwndMenu, id] { Select(hwndMenu, id); });
        }
        if (item.attribute & MIA_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        action->setEnabled(!(item.attribute & MIA_DISABLED) && !(item.style & MIS_STATIC));
    }
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
    // A click on a conditional cascade item runs the submenu's default;
    // pointing at it still opens the submenu.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* qmenu = qobject_cast<QMenu*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        QAction* action = qmenu ? qmenu->actionAt(mouse->position().toPoint()) : nullptr;
        if (action && action->isEnabled() && action->property(kConditionalItem).isValid()) {
            const auto holder = static_cast<HWND>(action->property(kHolder).toULongLong());
            const auto id = static_cast<USHORT>(action->property(kConditionalItem).toInt());
            // Hiding queues an End, but Select runs right away, so the choice is still reported
            // before the end.
            menu_->hide();
            Select(holder, id);
            // Consumes the release so that QMenu does not handle the same click as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PopupMenu::Show(const QPoint& globalPos) { menu_->popup(globalPos); }

void PopupMenu::Select(HWND hwndMenu, USHORT id) {
    if (ended_) {
        return;
    }
    {
        QtDriver::HandlerScope scope(driver_);
        pm::driver::SelectMenuItem(hwndMenu, id);
    }
    // The menu is closed already; its end must reach the owner before the
    // posted command does.
    End();
}

void PopupMenu::End() {
    if (ended_) {
        return;
    }
    // Set before the call into the core, so that a nested call to End or Select does nothing.
    ended_ = true;
    QtDriver::HandlerScope scope(driver_);
    pm::driver::EndPopupMenu(hwndMenu_);
}

void PopupMenu::Abandon() {
    // Set before hiding, because hide() queues an End, which must then find nothing to report.
    ended_ = true;
    if (menu_) {
        menu_->hide();
    }
}

}  // namespace pmqt
