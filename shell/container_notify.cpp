// What the main window does with the container's notifications and with
// the end of a popup menu.
#include "shell/main_window_handlers.h"
#include "shell/resources/resource_ids.h"
#include "shell/shared/globals.h"
#include "tasklist/task_record.h"

namespace {

// Dispatches the container's notifications by code and runs the popup menus. OnControl casts mp2
// to the type that belongs to the code and hands it to a handler; the handlers share their state
// through globals such as CurrentRecord and PopupRecord. A popup spans two calls: OnContextMenu
// sets source emphasis and an open flag, and OnMenuEnd reads the flag to take the emphasis off
// again.
constexpr ULONG kPopupFlags = PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD;

// A null record addresses the container as a whole, which is how the background popup is marked.
void SetSourceEmphasis(TaskRecord* record, BOOL on) {
    WinSendMsg(hwndContainer, CM_SETRECORDEMPHASIS, MPFROMP(record), MPFROM2SHORT(static_cast<USHORT>(on), CRA_SOURCE));
}

void OnEnter(const NOTIFYRECORDENTER* notify) {
    CurrentRecord = notify == nullptr ? nullptr : reinterpret_cast<TaskRecord*>(notify->pRecord);
    if (CurrentRecord == nullptr) {
        return;
    }
    LastSwitchHandle = WinQuerySwitchHandle(0, CurrentRecord->ulPid);
    // With fSwitchList 0 the target is the entry found by process id, otherwise the record's own
    // hswitch; LastSwitchHandle is updated in both cases.
    WinSwitchToProgram(Settings.fSwitchList == 0 ? LastSwitchHandle : CurrentRecord->hswitch);
}

void OnEmphasis(const NOTIFYRECORDEMPHASIS* notify) {
    CurrentRecord = notify == nullptr ? nullptr : reinterpret_cast<TaskRecord*>(notify->pRecord);
    PostToOpenDialog(InfoDialogOpen, hwndInfoDialog, UM_UPDATE_INFO);
}

void OnContextMenu(HWND hwnd, TaskRecord* record) {
    PopupRecord = record;
    POINTL pt{};
    WinQueryPointerPos(HWND_DESKTOP, &pt);
    // The pointer position is in desktop coordinates, but WinPopupMenu takes them relative to its
    // parent, here hwndFrame.
    WinMapWindowPoints(HWND_DESKTOP, hwndFrame, &pt, 1);
    if (PopupRecord == nullptr) {
        BackgroundPopupOpen = 1;
        SetSourceEmphasis(nullptr, TRUE);
        WinPopupMenu(hwndFrame, hwnd, hwndBackgroundMenu, pt.x, pt.y, IDM_ABOUT, kPopupFlags);
        return;
    }
    RecordPopupOpen = 1;
    SetSourceEmphasis(PopupRecord, TRUE);
    MenuRecord = PopupRecord;
    LastSwitchHandle = WinQuerySwitchHandle(0, MenuRecord->ulPid);
    const USHORT disabled = LastSwitchHandle == 0 ? MIA_DISABLED : 0;
    // The first value is the mask, the second the new state: a nonzero handle clears MIA_DISABLED
    // again, which matters because the same menu window serves every record.
    WinSendMsg(hwndRecordMenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_TASK_SWITCH, TRUE),
               MPFROM2SHORT(MIA_DISABLED, disabled));
    WinPopupMenu(hwndFrame, hwnd, hwndRecordMenu, pt.x, pt.y, IDM_TASK_INFO, kPopupFlags);
}

}  // namespace

MRESULT OnControl(HWND hwnd, USHORT code, MPARAM mp2) {
    switch (code) {
    case CN_DRAGOVER:
        // The only notification whose result counts: the drop verdict goes back to the container,
        // while the others return 0.
        return OnDragOver(static_cast<const CNRDRAGINFO*>(mp2));
    case CN_DROP:
        OnDrop(static_cast<const CNRDRAGINFO*>(mp2));
        break;
    case CN_INITDRAG:
        OnInitDrag(static_cast<const CNRDRAGINIT*>(mp2));
        break;
    case CN_ENTER:
        OnEnter(static_cast<const NOTIFYRECORDENTER*>(mp2));
        break;
    case CN_EMPHASIS:
        OnEmphasis(static_cast<const NOTIFYRECORDEMPHASIS*>(mp2));
        break;
    case CN_HELP:
        WinPostMsg(hwnd, WM_HELP, MPVOID, MPVOID);
        break;
    case CN_CONTEXTMENU:
        OnContextMenu(hwnd, static_cast<TaskRecord*>(mp2));
        break;
    default:
        break;
    }
    return 0;
}

void OnMenuEnd() {
    if (BackgroundPopupOpen == 1) {
        SetSourceEmphasis(nullptr, FALSE);
    }
    // PopupRecord is dropped when its record leaves the list.
    if (RecordPopupOpen == 1 && PopupRecord != nullptr) {
        SetSourceEmphasis(PopupRecord, FALSE);
    }
    // Both flags are cleared even when PopupRecord is gone, so a later menu end does not touch the
    // emphasis again.
    BackgroundPopupOpen = 0;
    RecordPopupOpen = 0;
}
