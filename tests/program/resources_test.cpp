// The program's resource set: every fixed id registered, and the menus,
// dialogs and help tables hold what the procedures rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/help_library.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/resources/register_resources.h"
#include "shell/resources/resource_ids.h"

namespace {

// Looks up a resource of module 0 and hands it back as a T, which must be the struct registered
// for that type. Both checks are non-fatal: a missing resource yields a static value-initialised
// T, so callers get a valid reference and the test runs on to report its remaining checks. The
// tests read the registered templates in place through this lookup and compare them with literal
// expectations. The reference points at the registered data itself, so item pointers taken from it
// may be kept after the call.
template <typename T>
const T& Find(ULONG type, ULONG id) {
    std::size_t size = 0;
    const void* data = PmFindResource(0, type, id, &size);
    EXPECT_NE(data, nullptr) << "type " << type << " id " << id;
    EXPECT_EQ(size, sizeof(T));
    static const T empty{};
    return data ? *static_cast<const T*>(data) : empty;
}

class ResourcesTest : public ::testing::Test {
protected:
    // Runs before each test, so registration is repeated when several tests share one process.
    void SetUp() override { RegisterTaskwartResources(); }
};

TEST_F(ResourcesTest, EveryFixedIdIsRegisteredForModuleZeroOnly) {
    // The ids are plain numbers and not the header's constants, so renumbering a constant does not
    // silently change what is expected here.
    const struct {
        ULONG type, id;
    } all[] = {{RT_POINTER, 1},  {RT_POINTER, 3},   {RT_POINTER, 1002}, {RT_MENU, 5},         {RT_MENU, 100},
               {RT_DIALOG, 200}, {RT_DIALOG, 1000}, {RT_DIALOG, 2000},  {RT_HELPTABLE, 4001}, {RT_HELPSUBTABLE, 4002}};
    for (auto r : all) {
        std::size_t size = 1;
        EXPECT_NE(PmFindResource(0, r.type, r.id, &size), nullptr) << r.type << "/" << r.id;
        EXPECT_GT(size, 0u);
        // The lookup before left a size above 0, so finding 0 now proves that the failing call
        // itself cleared it.
        EXPECT_EQ(PmFindResource(7, r.type, r.id, &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
}

// ---- menus ----------------------------------------------------------------------

const MenuItemTemplate* FindItem(const MenuItemTemplate* items, std::size_t n, USHORT id) {
    // Depth-first search: an item is compared before its submenu is entered, and the submenu is
    // finished before the next sibling. With an id that occurs more than once, such as the
    // separator's, the first item in that order is returned.
    for (std::size_t i = 0; i < n; ++i) {
        if (items[i].id == id) return &items[i];
        // A null result from the submenu only means "not below this item", so the loop goes on.
        // Looking for 12 in the background menu passes through the cascade of 21 without a match
        // and later finds it below 10.
        if (auto* sub = items[i].submenu ? FindItem(items[i].submenu, items[i].submenuCount, id) : nullptr) return sub;
    }
    return nullptr;
}

// Lists one level only. A cascade shows up as its own id, and its contents have to be fetched with
// a second call on the submenu.
std::vector<USHORT> Ids(const MenuItemTemplate* items, std::size_t n) {
    std::vector<USHORT> ids;
    for (std::size_t i = 0; i < n; ++i) ids.push_back(items[i].id);
    return ids;
}

TEST_F(ResourcesTest, MenusHoldTheirItemsInOrder) {
    const auto& background = Find<MenuTemplate>(RT_MENU, IDM_BACKGROUND);
    const auto& record = Find<MenuTemplate>(RT_MENU, IDM_RECORD);
    EXPECT_EQ(background.codepage, 437);
    EXPECT_EQ(record.codepage, 437);
    const USHORT sep = IDM_SEPARATOR;
    // Separators share a single id, so sep appears twice here. 21, 10 and 16 stand for the
    // cascades whose contents are compared below.
    EXPECT_EQ(Ids(background.items, background.count), (std::vector<USHORT>{21, 22, 7, sep, 10, 16, sep, 6}));
    EXPECT_EQ(Ids(record.items, record.count), (std::vector<USHORT>{101, 102, sep, 103}));

    const struct {
        USHORT cascade;
        std::vector<USHORT> items;
    } cascades[] = {{21, {8, sep, 9}}, {10, {11, 12, 13, 14, sep, 15}}, {16, {17, 18, 19}}};
    for (const auto& c : cascades) {
        const auto* item = FindItem(background.items, background.count, c.cascade);
        // Leaves the test when the cascade is missing, because the next lines dereference the
        // item.
        ASSERT_TRUE(item);
        // Compared as a whole, so a missing submenu flag fails and so does an extra style bit.
        EXPECT_EQ(item->afStyle, MIS_TEXT | MIS_SUBMENU) << c.cascade;
        EXPECT_EQ(Ids(item->submenu, item->submenuCount), c.items) << c.cascade;
    }
}

// Walks every item of both menus.
template <typename Fn>
void ForEachItem(Fn fn) {
    // Uses a stack of item arrays in place of recursion. One level is visited completely before
    // any submenu, and the submenu pushed last comes first: for the background menu the top level,
    // then the items of 16, of 10 and of 21.
    for (USHORT menu : {IDM_BACKGROUND, IDM_RECORD}) {
        const auto& m = Find<MenuTemplate>(RT_MENU, menu);
        std::vector<std::pair<const MenuItemTemplate*, std::size_t>> todo{{m.items, m.count}};
        while (!todo.empty()) {
            // Copies the pair out, so items and n stay valid after pop_back and after the pushes
            // in the loop below.
            auto [items, n] = todo.back();
            todo.pop_back();
            for (std::size_t i = 0; i < n; ++i) {
                fn(items[i]);
                if (items[i].submenu) todo.push_back({items[i].submenu, items[i].submenuCount});
            }
        }
    }
}

TEST_F(ResourcesTest, SeparatorsAreDisabledAndNoOtherItemHasAnAttribute) {
    int separators = 0;
    ForEachItem([&](const MenuItemTemplate& item) {
        if (item.id == IDM_SEPARATOR) {
            ++separators;
            EXPECT_EQ(item.afStyle, MIS_SEPARATOR);
            EXPECT_EQ(item.afAttribute, MIA_DISABLED);
        } else {
            EXPECT_EQ(item.afAttribute, 0) << item.id;
            // Inside the lambda a failed ASSERT returns from this one call only; the walk
            // continues with the next item.
            ASSERT_TRUE(item.text) << item.id;
        }
    });
    // Two at the top of the background menu, one each in the cascades of 21 and 10, none in 16,
    // and one in the record menu: 2 + 1 + 1 + 0 + 1 = 5.
    EXPECT_EQ(separators, 5);
}

TEST_F(ResourcesTest, MenuTextsAreUtf8WithTheirMnemonicsAndHelpIsAHelpItem) {
    // The tilde stands before the mnemonic letter, so "Verlass~en..." is reached with e. Texts are
    // compared byte for byte as UTF-8, although the templates carry codepage 437. MIS_HELP makes
    // the menu send WM_HELP in place of WM_COMMAND.
    const struct {
        USHORT id;
        const char* text;
        USHORT style;
    } cases[] = {
        {IDM_ABOUT, "~Über...", MIS_TEXT},
        {IDM_HELP, "~Hilfe...", MIS_HELP},
        {IDM_SETTINGS, "Einstellungen...", MIS_TEXT},
        {IDM_REFRESH, "~Erneuern", MIS_TEXT},
        {IDM_VIEW_FLOWED, "~Flowed", MIS_TEXT},
        {IDM_SORT_PRIORITY, "Priorität", MIS_TEXT},
        {IDM_EXIT, "Verlass~en...", MIS_TEXT},
        {IDM_TASK_KILL, "~Abschießen...", MIS_TEXT},
    };
    std::vector<const MenuItemTemplate*> found;
    // Flattens both menus once. Only pointers are collected, which works because the items live in
    // the registered templates and not in the walk.
    ForEachItem([&](const MenuItemTemplate& item) { found.push_back(&item); });
    for (const auto& c : cases) {
        auto it = std::find_if(found.begin(), found.end(), [&](auto* item) { return item->id == c.id; });
        ASSERT_NE(it, found.end()) << c.id;
        EXPECT_STREQ((*it)->text, c.text);
        EXPECT_EQ((*it)->afStyle, c.style) << c.id;
    }
}

// ---- dialogs ----------------------------------------------------------------------

struct DialogCase {
    USHORT id;
    const char* title;
    LONG x, y, cx, cy;
    std::vector<USHORT> ids;  // template order
};

TEST_F(ResourcesTest, DialogsHaveTheirFramesAndControlsInTemplateOrder) {
    const USHORT u = ID_UNUSED;
    const DialogCase cases[] = {
        {IDD_SETTINGS, "Einstellungen", 98, 16, 136, 109, {201, 202, 203, 204, 208, 209, 207, 210, 205}},
        {IDD_ABOUT, "Über Taskwart", 147, 84, 198, 89, {u, u, u, 1001, u}},
        {IDD_INFO, "Information", 151, 10, 226, 95, {u, u, 2002, u, 2003, u, 2004, u, 2005, u, 2006, 2001, 2008}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto& dlg = Find<DlgTemplate>(RT_DIALOG, c.id);
        EXPECT_EQ(dlg.codepage, 437);
        EXPECT_STREQ(dlg.title, c.title);
        EXPECT_EQ(dlg.frameStyle, 0x94000080u);
        EXPECT_EQ(dlg.frameCreateFlags, FCF_TITLEBAR);
        EXPECT_EQ((std::vector<LONG>{dlg.x, dlg.y, dlg.cx, dlg.cy}), (std::vector<LONG>{c.x, c.y, c.cx, c.cy}));
        std::vector<USHORT> ids;
        for (std::size_t i = 0; i < dlg.count; ++i) {
            const auto& item = dlg.items[i];
            ids.push_back(item.id);
            // The class has to be one of the predefined WC_ values; a class given by name would
            // fail.
            EXPECT_TRUE(PmIsPredefinedClass(item.cls));
            EXPECT_TRUE(item.style & WS_VISIBLE) << item.id;
            // Every control lies inside its dialog.
            EXPECT_GE(item.x, 0);
            EXPECT_GE(item.y, 0);
            // Position and size are relative to the dialog, so the right edge x + cx may equal the
            // dialog's width but not pass it. The next line does the same for the height.
            EXPECT_LE(item.x + item.cx, dlg.cx) << item.id;
            EXPECT_LE(item.y + item.cy, dlg.cy) << item.id;
        }
        // Comparing the whole sequence also fixes the number of controls, for example nine in the
        // settings dialog.
        EXPECT_EQ(ids, c.ids);
    }
}

// Takes a position and not an id, because several controls share ID_UNUSED. The index must lie
// below the dialog's count.
const DlgItemTemplate& Control(USHORT dlgId, std::size_t index) {
    return Find<DlgTemplate>(RT_DIALOG, dlgId).items[index];
}

TEST_F(ResourcesTest, ControlsHaveTheClassesStylesAndTextsTheProceduresNeed) {
    const struct {
        USHORT dlg;
        // Position in the template order listed in the test above: in the settings dialog index 2
        // is control 203 and index 7 is control 210.
        std::size_t index;
        PCSZ cls;
        ULONG style;
        const char* text;
    } cases[] = {
        {IDD_SETTINGS, 0, WC_STATIC, 0x80010002, "Intervall für Erneuern"},
        {IDD_SETTINGS, 2, WC_SPINBUTTON, 0x80030115, ""},
        {IDD_SETTINGS, 4, WC_BUTTON, 0x80020400, "OK"},
        {IDD_SETTINGS, 5, WC_BUTTON, 0x80020100, "Hilfe..."},
        {IDD_SETTINGS, 6, WC_BUTTON, 0x80020000, "Abbrechen"},
        {IDD_SETTINGS, 7, WC_BUTTON, 0x80020004, "Prozessliste benutzen"},
        {IDD_SETTINGS, 8, WC_BUTTON, 0x80020004, "Switchlist benutzen"},
        {IDD_ABOUT, 0, WC_STATIC, 0x80010002, "Taskwart 1995"},
        {IDD_ABOUT, 1, WC_STATIC, 0x80000003, "#1002"},
        {IDD_ABOUT, 2, WC_STATIC, 0x80000003, "#1002"},
        {IDD_ABOUT, 4, WC_STATIC, 0x80010201, "Version: 1.2a"},
        {IDD_INFO, 2, WC_ENTRYFIELD, 0x8002002C, "n/a"},
        {IDD_INFO, 4, WC_ENTRYFIELD, 0x8002002C, "n/a"},
        {IDD_INFO, 6, WC_ENTRYFIELD, 0x8002002E, "n/a"},
        {IDD_INFO, 7, WC_STATIC, 0x80010001, "Priorität:"},
        {IDD_INFO, 8, WC_ENTRYFIELD, 0x8002002E, "n/a"},
        {IDD_INFO, 10, WC_ENTRYFIELD, 0x8002002E, "n/a"},
        {IDD_INFO, 12, WC_BUTTON, 0x80020100, "Hilfe..."},
    };
    for (const auto& c : cases) {
        const auto& item = Control(c.dlg, c.index);
        SCOPED_TRACE("dialog " + std::to_string(c.dlg) + " control " + std::to_string(c.index));
        // Compares the class values themselves and not the characters of a string, which suits
        // predefined classes.
        EXPECT_EQ(item.cls, c.cls);
        EXPECT_EQ(item.style, c.style);
        EXPECT_STREQ(item.text, c.text);
    }
    // The icon controls name a pointer that really loads.
    HPOINTER icon = WinLoadPointer(HWND_DESKTOP, 0, std::atoi(Control(IDD_ABOUT, 1).text + 1));
    // The text after the '#' is read as a decimal number, so "#1002" asks module 0 for pointer
    // 1002, one of the ids checked in the first test.
    EXPECT_NE(icon, 0u);
    WinDestroyPointer(icon);
}

// ---- help tables ---------------------------------------------------------------------

TEST_F(ResourcesTest, HelpTablesLeadFromFrameAndContainerToAPanelOfTheLibrary) {
    const auto& table = Find<HelpTableTemplate>(RT_HELPTABLE, IDH_TABLE);
    // The count includes the terminating entry: one window plus the end mark. It is asserted
    // because entries 0 and 1 are indexed next.
    ASSERT_EQ(table.count, 2u);
    EXPECT_EQ(table.entries[0].idAppWindow, ID_MAINWINDOW);
    // The id sits in the low word below a high word of 0xFFFF; the subtable lookup further down
    // masks with 0xFFFF to get the plain id back.
    EXPECT_EQ(table.entries[0].subtable, 0xFFFF0000u | IDH_SUBTABLE);
    EXPECT_EQ(table.entries[0].idExtPanel, IDH_PANEL_MAIN);
    EXPECT_EQ(table.entries[1].idAppWindow, 0) << "terminating entry";

    const auto& sub = Find<HelpSubTableTemplate>(RT_HELPSUBTABLE, table.entries[0].subtable & 0xFFFF);
    // The leading 2 is the number of words per entry. One entry follows, the container's id with
    // its panel, and the 0 ends the list.
    EXPECT_EQ(std::vector<USHORT>(sub.words, sub.words + sub.count),
              (std::vector<USHORT>{2, ID_CONTAINER, IDH_PANEL_MAIN, 0}));

    // Every panel the program asks for is in the shipped library.
    std::ifstream in(TASKWART_SOURCE_DIR "/shell/resources/WartD.HLP", std::ios::binary);
    // The library is read whole and in binary mode, so the parser gets the file's bytes unchanged.
    std::ostringstream text;
    text << in.rdbuf();
    auto library = pm::internal::ParseHelpLibrary(text.str());
    ASSERT_TRUE(library);
    for (USHORT panel : {IDH_PANEL_MAIN, IDH_PANEL_INFO, IDH_PANEL_SETTINGS})
        EXPECT_TRUE(library->panels.count(panel)) << panel;
}

}  // namespace
