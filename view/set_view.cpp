// Switching between the icon, text, name and detail views.
#include <initializer_list>

#include "shell/globals.h"
#include "shell/kept_settings.h"
#include "shell/resources/resource_ids.h"
#include "view/views.h"

namespace {

constexpr ULONG kAlwaysOn = CA_DRAWICON | CA_ORDEREDTARGETEMPH;

ULONG g_currentView = 0;  // none until the first view is chosen
bool g_flowed = false;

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

void ToggleFlowed() {
    const bool checked = LONGFROMMR(WinSendMsg(hwndBackgroundMenu, MM_QUERYITEMATTR,
                                               MPFROM2SHORT(IDM_VIEW_FLOWED, TRUE), MPFROMSHORT(MIA_CHECKED))) != 0;
    SetCheck(IDM_VIEW_FLOWED, !checked);
    g_flowed = !checked;
    Settings.fFlowed = g_flowed ? 1 : 0;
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
    CnrInfo.cb = sizeof(CNRINFO);
    if (g_currentView != 0) {
        CnrInfo.flWindowAttr = AttributesFor(g_currentView, g_flowed);
    }
    MRESULT answer = WinSendMsg(hwndContainer, CM_SETCNRINFO, MPFROMP(&CnrInfo), MPFROMLONG(CMA_FLWINDOWATTR));
    if (LONGFROMMR(answer) == 0) {
        ShowWarning("Kann Ansicht nicht Ändern!");
        return 0;
    }
    return LONGFROMMR(answer);
}

}  // namespace

ULONG CurrentView() { return g_currentView; }
bool FlowedOn() { return g_flowed; }
void ResetViewState() {
    g_currentView = 0;
    g_flowed = false;
}

ULONG SetView(ULONG code) {
    const USHORT item = MenuItemOf(code);
    if (item != 0) {
        g_currentView = code;
        CheckViewItem(item);
    }
    // An unknown stored code changes nothing but the stored code.
    Settings.ulView = code;
    KeepSettings(Settings);
    return ApplyAttributes();
}

ULONG ToggleFlowedView() {
    ToggleFlowed();
    return ApplyAttributes();
}
