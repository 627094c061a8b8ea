// The program's own resources: templates in plain tables, registered once
// at start and looked up by type and id (module handle 0).
#pragma once

#include <cstddef>

#include "pm/pmbase.h"

inline constexpr ULONG RT_POINTER = 1;
inline constexpr ULONG RT_MENU = 4;
inline constexpr ULONG RT_DIALOG = 5;
inline constexpr ULONG RT_HELPTABLE = 18;
inline constexpr ULONG RT_HELPSUBTABLE = 19;

struct MenuItemTemplate {
    USHORT id;
    USHORT afStyle;
    USHORT afAttribute;
    PCSZ text;                        // UTF-8; '~' marks the mnemonic
    const MenuItemTemplate* submenu;  // items of the submenu, or null
    std::size_t submenuCount;
};

struct MenuTemplate {
    USHORT codepage;
    const MenuItemTemplate* items;
    std::size_t count;
};

struct DlgItemTemplate {
    PCSZ cls;   // a predefined class (WC_*)
    PCSZ text;  // UTF-8; for an icon control "#<pointer id>"
    ULONG style;
    LONG x, y, cx, cy;  // dialog units, lower-left corner, y upwards
    USHORT id;
};

struct DlgTemplate {
    USHORT codepage;
    PCSZ title;
    ULONG frameStyle;
    ULONG frameCreateFlags;
    LONG x, y, cx, cy;  // dialog units, relative to the parent
    const DlgItemTemplate* items;
    std::size_t count;
};

struct HelpTableEntry {
    USHORT idAppWindow;
    ULONG subtable;  // resource id in the low word, 0xFFFF in the high word
    USHORT idExtPanel;
};

struct HelpTableTemplate {
    const HelpTableEntry* entries;  // ended by an entry with window id 0
    std::size_t count;              // entries including the terminating one
};

struct HelpSubTableTemplate {
    const USHORT* words;  // words per item, then (window id, panel) items, then 0
    std::size_t count;
};

// Registers a resource of the program (module 0). Data is not copied: it
// must outlive the run. Registering the same type and id again replaces it.
void PmRegisterResource(ULONG type, ULONG id, const void* data, std::size_t size);
// The registered data, or null (size set to 0).
const void* PmFindResource(HMODULE hmod, ULONG type, ULONG id, std::size_t* size);
