// The program's resource set: popup menus, dialog templates, pointers and
// help tables, registered with the platform under their fixed ids
// (resource_ids.h) for module 0.
#pragma once

#include "pm/pmres.h"

// Registers every resource of the program. Call once before the first
// window is created; calling it again changes nothing.
void RegisterTaskwartResources();

// The templates, one file each kind (menus.cpp, dialogs.cpp,
// help_tables.cpp, pointers.cpp). They live for the whole run.
extern const MenuTemplate kMenuBackground;            // 5
extern const MenuTemplate kMenuRecord;                // 100
extern const DlgTemplate kDlgSettings;                // 200
extern const DlgTemplate kDlgAbout;                   // 1000
extern const DlgTemplate kDlgInfo;                    // 2000
extern const HelpTableTemplate kHelpTableMain;        // 4001
extern const HelpSubTableTemplate kHelpSubTableMain;  // 4002

// Pointer files compiled into the program, in the bitmap-array format.
struct PointerFileData {
    const void* data;
    std::size_t size;
};
PointerFileData TaskwartPointerFile();  // pointers 1 and 3
PointerFileData AboutPointerFile();     // pointer 1002
