// Sorting the records once by name, pid or priority.
#include "shell/shared/globals.h"
#include "tasklist/task_record.h"
#include "view/views.h"

namespace {

const TaskRecord* AsTask(PRECORDCORE record) { return reinterpret_cast<const TaskRecord*>(record); }

template <typename T>
SHORT ThreeWay(T a, T b) {
    return static_cast<SHORT>(a < b ? -1 : (a > b ? 1 : 0));
}

}  // namespace

// Byte-wise: no case folding, no collation; "abc" sorts before "abcd".
SHORT CompareByName(PRECORDCORE first, PRECORDCORE second, PVOID) {
    const auto* a = reinterpret_cast<const unsigned char*>(AsTask(first)->szName);
    const auto* b = reinterpret_cast<const unsigned char*>(AsTask(second)->szName);
    std::size_t i = 0;
    while (b[i] != 0 && a[i] == b[i]) {
        ++i;
    }
    return static_cast<SHORT>(int{a[i]} - int{b[i]});
}

SHORT CompareByPid(PRECORDCORE first, PRECORDCORE second, PVOID) {
    return ThreeWay(AsTask(first)->ulPid, AsTask(second)->ulPid);
}

// The low word as a signed number: class in the high byte, level in the low.
SHORT CompareByPriority(PRECORDCORE first, PRECORDCORE second, PVOID) {
    return ThreeWay(static_cast<SHORT>(LOUSHORT(AsTask(first)->ulPriority)),
                    static_cast<SHORT>(LOUSHORT(AsTask(second)->ulPriority)));
}

ULONG SetSortOrder(ULONG order) {
    PFNCNRSORT comparator = CompareByName;
    if (order == kSortByPid) {
        comparator = CompareByPid;
    } else if (order == kSortByPriority) {
        comparator = CompareByPriority;
    }
    return LONGFROMMR(WinSendMsg(hwndContainer, CM_SORTRECORD, reinterpret_cast<MPARAM>(comparator), MPVOID));
}
