// Help table 4001 and its subtable 4002: the main frame (window 1) and the
// container inside it (window 2) both lead to panel 110.
#include <iterator>

#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"

namespace {

// A subtable is named by its resource id in the low word, 0xFFFF above it.
constexpr ULONG SubtableRef(USHORT id) { return 0xFFFF0000u | id; }

constexpr HelpTableEntry kMainEntries[] = {
    {ID_MAINWINDOW, SubtableRef(IDH_SUBTABLE), IDH_PANEL_MAIN},
    {0, 0, 0},
};

constexpr USHORT kWordsPerItem = 2;
constexpr USHORT kMainSubtable[] = {
    kWordsPerItem,
    ID_CONTAINER,
    IDH_PANEL_MAIN,
    0,
};

}  // namespace

const HelpTableTemplate kHelpTableMain{kMainEntries, std::size(kMainEntries)};
const HelpSubTableTemplate kHelpSubTableMain{kMainSubtable, std::size(kMainSubtable)};
