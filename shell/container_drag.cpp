// Dragging a record's icon to another place in its own container.
#include "shell/main_window_handlers.h"
#include "shell/shared/globals.h"
#include "tasklist/task_record.h"

namespace {

constexpr const char* kDragType = "<DRT_TASKWART>";
constexpr const char* kDragRmf = "<DRM_OBJECT,DRT_TASKWART>";

}  // namespace

void OnInitDrag(const CNRDRAGINIT* init) {
    DragRecord = init == nullptr ? nullptr : reinterpret_cast<TaskRecord*>(init->pRecord);
    if (DragRecord == nullptr) {
        return;
    }
    DragStart = POINTL{init->x, init->y};
    // The drag ends inside DrgDrag: item and image need not outlive this call.
    DRAGITEM item{};
    item.hwndItem = hwndContainer;
    item.hstrType = DrgAddStrHandle(kDragType);
    item.hstrRMF = DrgAddStrHandle(kDragRmf);
    item.cxOffset = static_cast<SHORT>(init->cx);
    item.cyOffset = static_cast<SHORT>(init->cy);
    item.fsSupportedOps = DO_MOVEABLE;
    PDRAGINFO info = DrgAllocDraginfo(1);
    if (info != nullptr) {
        DRAGIMAGE image{};
        image.cb = sizeof(DRAGIMAGE);
        image.hImage = DragRecord->core.hptrIcon;
        image.fl = DRG_ICON;
        image.cxOffset = static_cast<SHORT>(init->cx);
        image.cyOffset = static_cast<SHORT>(init->cy);
        DrgSetDragitem(info, &item, sizeof(DRAGITEM), 0);
        DrgDrag(hwndContainer, info, &image, 1, VK_ENDDRAG, nullptr);
        // The drag has ended inside DrgDrag: nothing refers to these any more.
        DrgFreeDraginfo(info);
    }
    DrgDeleteStrHandle(item.hstrType);
    DrgDeleteStrHandle(item.hstrRMF);
}

MRESULT OnDragOver(const CNRDRAGINFO* over) {
    if (over == nullptr || over->pDragInfo == nullptr || over->pDragInfo->hwndSource != hwndContainer) {
        return MRFROM2SHORT(DOR_NEVERDROP, 0);
    }
    if (over->pRecord != nullptr) {
        return MRFROM2SHORT(DOR_NODROP, 0);
    }
    return MRFROM2SHORT(DOR_DROP, DO_MOVE);
}

void OnDrop(const CNRDRAGINFO* drop) {
    // Only our own drag moves an icon, and only while its record is listed:
    // a refresh during the drag may have removed it (ForgetRecord).
    if (drop == nullptr || drop->pDragInfo == nullptr || drop->pDragInfo->hwndSource != hwndContainer ||
        DragRecord == nullptr) {
        return;
    }
    DragRecord->core.ptlIcon.x += LONG{drop->pDragInfo->xDrop} - DragStart.x;
    DragRecord->core.ptlIcon.y += LONG{drop->pDragInfo->yDrop} - DragStart.y;
    TaskRecord* array[1] = {DragRecord};
    WinSendMsg(hwndContainer, CM_INVALIDATERECORD, MPFROMP(array), MPFROM2SHORT(0, CMA_ERASE));
}
