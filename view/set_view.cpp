// Switching between the icon, text, name and detail views.
#include <initializer_list>

#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "shell/shared/kept_settings.h"
#include "view/views.h"

namespace {

constexpr ULONG kAlwaysOn = CA_DRAWICON | CA_ORDEREDTARGETEMPH;

void SetCheck(USHORT item, bool checked) {
    WinSendMsg(hwndBackgroundMenu, MM_SETITEMATTR, MPFROM2SHORT(item, TRUE),
               MPFROM2SHORT(MIA_CHECKED, checked ? MIA_CHECKED : 0));
}

// Checks exactly the item of `view` among the four view items, in menu order.
void CheckViewItem(USHORT checkedItem) {
    for (USHORT item : {IDM_VIEW_ICON, IDM_VIEW_TEXT, IDM_VIEW_NAME, IDM_VIEW_DETAIL}) {
        SetCheck(item, item == checkedItem);
    }
}

// The flowed arrangement is Settings.fFlowed == 1; its menu item shows it.
void SetFlowed(bool on) {
    Settings.fFlowed = on ? 1 : 0;
    SetCheck(IDM_VIEW_FLOWED, on);
    KeepSettings(Settings);
}

ULONG AttributesFor(ULONG view, bool flowed) {
    ULONG attr = kAlwaysOn | view;
    if (view == CV_DETAIL) {
        attr |= CA_DETAILSVIEWTITLES;
    }
    if (flowed) {
        attr |= CV_FLOW;
    }
    return attr;
}

// The view item of a view code; 0 for a code that names no view.
USHORT MenuItemOf(ULONG code) {
    switch (code) {
    case kViewIcon:
        return IDM_VIEW_ICON;
    case kViewText:
        return IDM_VIEW_TEXT;
    case kViewName:
        return IDM_VIEW_NAME;
    case kViewDetail:
        return IDM_VIEW_DETAIL;
    default:
        return 0;
    }
}

// Hands the current view and arrangement to the container; warns when it
// refuses them.
ULONG ApplyAttributes() {
    CNRINFO info{};
    info.cb = sizeof(CNRINFO);
    if (ShownView != 0) {
        info.flWindowAttr = AttributesFor(ShownView, FlowedOn());
    } else {
        // No view chosen yet: the container keeps the attributes it has.
        WinSendMsg(hwndContainer, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
    }
    MRESULT answer = WinSendMsg(hwndContainer, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    if (LONGFROMMR(answer) == 0) {
        ShowWarning("Kann Ansicht nicht Ändern!");
        return 0;
    }
    return LONGFROMMR(answer);
}

}  // namespace

ULONG CurrentView() { return ShownView; }
bool FlowedOn() { return Settings.fFlowed == 1; }

ULONG SetView(ULONG code) {
    const USHORT item = MenuItemOf(code);
    if (item != 0) {
        ShownView = code;
        CheckViewItem(item);
    }
    // An unknown stored code changes nothing but the stored code.
    Settings.ulView = code;
    KeepSettings(Settings);
    return ApplyAttributes();
}

ULONG SetFlowedView(bool on) {
    SetFlowed(on);
    return ApplyAttributes();
}

ULONG ToggleFlowedView() { return SetFlowedView(!FlowedOn()); }
