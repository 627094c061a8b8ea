/*
 * Registers the program's menus, dialogs, pointers and help tables with the platform, each under
 * its type and fixed id.
 */
#include "shell/resources/register_resources.h"

#include "shell/resources/resource_ids.h"

namespace {

template <typename T>
void Register(ULONG type, ULONG id, const T& resource) {
    // The size is that of the template object alone, not of the item array it refers to, so that
    // array must stay in place too.
    PmRegisterResource(type, id, &resource, sizeof resource);
}

void RegisterPointer(ULONG id, PointerFileData file) { PmRegisterResource(RT_POINTER, id, file.data, file.size); }

}  // namespace

void RegisterTaskwartResources() {
    RegisterPointer(IDP_MAINWINDOW, TaskwartPointerFile());
    RegisterPointer(IDP_RECORD, TaskwartPointerFile());
    RegisterPointer(IDP_ABOUT, AboutPointerFile());

    Register(RT_MENU, IDM_BACKGROUND, kMenuBackground);
    Register(RT_MENU, IDM_RECORD, kMenuRecord);

    Register(RT_DIALOG, IDD_SETTINGS, kDlgSettings);
    Register(RT_DIALOG, IDD_ABOUT, kDlgAbout);
    Register(RT_DIALOG, IDD_INFO, kDlgInfo);

    Register(RT_HELPTABLE, IDH_TABLE, kHelpTableMain);
    Register(RT_HELPSUBTABLE, IDH_SUBTABLE, kHelpSubTableMain);
}
