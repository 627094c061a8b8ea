// The six columns of the detail view.
#include <cstddef>

#include "shell/shared/globals.h"
#include "tasklist/task_record.h"
#include "view/container_setup.h"

namespace {

// One row per column: the heading and its flags, the flags for the cells, and the byte offset at
// which the container finds the value in each record.
struct ColumnSpec {
    PCSZ title;
    ULONG flData;
    ULONG flTitle;
    // Counted from the start of the record. The icon's offset is taken in RECORDCORE and the
    // others in TaskRecord, so the header must stay first in TaskRecord.
    ULONG offStruct;
};

// Name and Module are bound to the record's inline texts, the numbers to
// its fields, the icon to the header's icon handle.
const ColumnSpec kColumns[] = {
    {"Icon", CFA_BITMAPORICON | CFA_LEFT | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_FIREADONLY, CFA_CENTER,
     offsetof(RECORDCORE, hptrIcon)},
    {"Name", CFA_STRING | CFA_CENTER | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_FIREADONLY,
     CFA_CENTER | CFA_SEPARATOR | CFA_FIREADONLY, offsetof(TaskRecord, szName)},
    {"Module", CFA_STRING | CFA_CENTER | CFA_SEPARATOR | CFA_HORZSEPARATOR | CFA_FIREADONLY,
     CFA_CENTER | CFA_SEPARATOR | CFA_FIREADONLY, offsetof(TaskRecord, szModule)},
    {"Priorität", CFA_ULONG | CFA_FIREADONLY | CFA_HORZSEPARATOR | CFA_SEPARATOR | CFA_LEFT,
     CFA_CENTER | CFA_SEPARATOR | CFA_FIREADONLY, offsetof(TaskRecord, ulPriority)},
    {"PID", CFA_ULONG | CFA_HORZSEPARATOR | CFA_SEPARATOR | CFA_CENTER, CFA_CENTER | CFA_FIREADONLY,
     offsetof(TaskRecord, ulPid)},
    {"Threads", CFA_ULONG | CFA_FIREADONLY | CFA_HORZSEPARATOR | CFA_LEFT, CFA_CENTER | CFA_SEPARATOR | CFA_FIREADONLY,
     offsetof(TaskRecord, ulThreads)},
};
// Follows the table, so a new row raises both the number allocated and the number inserted.
constexpr USHORT kColumnCount = sizeof kColumns / sizeof kColumns[0];

}  // namespace

bool InsertDetailColumns() {
    auto* first =
        static_cast<FIELDINFO*>(WinSendMsg(hwndContainer, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(kColumnCount), MPVOID));
    if (first == nullptr) {
        return false;  // nothing to insert: the same as a refusal
    }
    FIELDINFO* field = first;
    for (const ColumnSpec& spec : kColumns) {
        // Checked before each row is written: if the chain had five entries, the sixth pass would
        // stop here with nothing inserted.
        if (field == nullptr) {
            return false;
        }
        field->flData = spec.flData;
        field->flTitle = spec.flTitle;
        // The cast only drops const; the titles are literals, so the pointer stays valid while the
        // program runs.
        field->pTitleData = const_cast<char*>(spec.title);
        field->offStruct = spec.offStruct;
        field = field->pNextFieldInfo;
    }
    FIELDINFOINSERT insert{};
    insert.cb = sizeof(FIELDINFOINSERT);
    // CMA_FIRST puts the chain ahead of any columns already there, in table order from Icon to
    // Threads.
    insert.pFieldInfoOrder = CMA_AS_PTR<FIELDINFO>(CMA_FIRST);
    insert.fInvalidateFieldInfo = FALSE;
    insert.cFieldInfoInsert = kColumnCount;
    return LONGFROMMR(WinSendMsg(hwndContainer, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&insert))) != 0;
}
