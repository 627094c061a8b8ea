// Popup menus 5 (container background) and 100 (task record). Separators
// are disabled so that choosing one does nothing; check marks are set at
// run time, so no item carries an attribute here.
#include <iterator>

#include "pm/pmmenu.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"

namespace {

constexpr USHORT kSubmenu = MIS_TEXT | MIS_SUBMENU;

// Builds an item without children, hence the null list and zero count. A style passed in replaces
// MIS_TEXT rather than adding to it, as for IDM_HELP.
constexpr MenuItemTemplate Item(USHORT id, PCSZ text, USHORT style = MIS_TEXT) {
    return {id, style, 0, text, nullptr, 0};
}

// N is deduced from the array, so the count follows the list: kViewItems gives 6, its separator
// included. The item refers to the array, which must therefore outlive it.
template <std::size_t N>
constexpr MenuItemTemplate Cascade(USHORT id, PCSZ text, const MenuItemTemplate (&items)[N]) {
    return {id, kSubmenu, 0, text, items, N};
}

constexpr MenuItemTemplate kSeparator{IDM_SEPARATOR, MIS_SEPARATOR, MIA_DISABLED, nullptr, nullptr, 0};

constexpr MenuItemTemplate kInformationItems[] = {
    Item(IDM_ABOUT, "~Über..."),
    kSeparator,
    Item(IDM_HELP, "~Hilfe...", MIS_HELP),
};

// The separator sets the toggle apart from the four items that each select a view.
constexpr MenuItemTemplate kViewItems[] = {
    Item(IDM_VIEW_ICON, "~Icon"),
    Item(IDM_VIEW_TEXT, "~Text"),
    Item(IDM_VIEW_NAME, "~Name"),
    Item(IDM_VIEW_DETAIL, "~Detail"),
    kSeparator,
    Item(IDM_VIEW_FLOWED, "~Flowed"),
};

constexpr MenuItemTemplate kSortItems[] = {
    Item(IDM_SORT_NAME, "Name"),
    Item(IDM_SORT_PID, "PID"),
    Item(IDM_SORT_PRIORITY, "Priorität"),
};

// OnCreate looks up IDM_INFORMATION and IDM_SORT here and changes their submenus, so both must
// remain cascades and keep their default items, IDM_HELP and IDM_SORT_NAME.
constexpr MenuItemTemplate kBackgroundItems[] = {
    Cascade(IDM_INFORMATION, "~Information", kInformationItems),
    Item(IDM_SETTINGS, "Einstellungen..."),
    Item(IDM_REFRESH, "~Erneuern"),
    kSeparator,
    Cascade(IDM_VIEW, "~Ansicht", kViewItems),
    Cascade(IDM_SORT, "~Sortieren", kSortItems),
    kSeparator,
    Item(IDM_EXIT, "Verlass~en..."),
};

constexpr MenuItemTemplate kRecordItems[] = {
    Item(IDM_TASK_INFO, "~Information..."),
    Item(IDM_TASK_SWITCH, "~Umschalten..."),
    kSeparator,
    Item(IDM_TASK_KILL, "~Abschießen..."),
};

}  // namespace

const MenuTemplate kMenuBackground{437, kBackgroundItems, std::size(kBackgroundItems)};
const MenuTemplate kMenuRecord{437, kRecordItems, std::size(kRecordItems)};
