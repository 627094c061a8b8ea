// The help manager: a help instance is an object window of a private
// class that holds one help library and shows its panels on
// HM_DISPLAY_HELP through the viewer that the display driver installs.
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "core/help_library.h"
#include "core/internal.h"
#include "pm/pmhelp.h"
#include "pm/pmtest.h"
#include "pm/pmwin.h"

namespace pm::internal {
namespace {

constexpr PCSZ kHelpClass = "#PmHelpInstance";
// These four codes reach the caller through ulReturnCode and tell which step of
// WinCreateHelpInstance failed: finding, reading or parsing the library, or creating the window.
constexpr ULONG kErrorNoLibrary = ERROR_FILE_NOT_FOUND;
constexpr ULONG kErrorUnreadable = ERROR_ACCESS_DENIED;
constexpr ULONG kErrorBadLibrary = ERROR_INVALID_PARAMETER;
constexpr ULONG kErrorNoWindow = ERROR_NOT_ENOUGH_MEMORY;

// A lastPanel of 0 can stand for none shown because the parser accepts panel numbers from 1 only.
struct HelpInstance {
    std::string windowTitle;
    ULONG helpTable = 0;  // resource id of the help table, 0 if none
    HelpLibrary library;
    ULONG lastPanel = 0;
};

// The lock guards both maps and the viewer. Each association is made only to an instance that is
// then in the first map, and Forget removes the two together.
struct HelpState {
    std::mutex lock;
    std::map<HWND, std::shared_ptr<HelpInstance>> instances;
    std::map<HWND, HWND> associations;  // application window -> instance
    HelpViewer viewer;
};

HelpState& State() {
    static HelpState state;
    // pmtest::Reset drops this state along with the windows.
    static std::once_flag hooked;
    // State() runs at every access, so the flag keeps the hook from being added again each time.
    std::call_once(hooked, [] { AddResetHook([] { ResetHelp(); }); });
    return state;
}

// May run twice for one window, from WM_DESTROY and from WinDestroyHelpInstance; the second run
// finds nothing to remove.
void Forget(HWND hwnd) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.instances.erase(hwnd);
    // The loop has no increment of its own because erase already returns the next valid iterator.
    for (auto it = s.associations.begin(); it != s.associations.end();)
        it = it->second == hwnd ? s.associations.erase(it) : std::next(it);
}

// Shows a panel; 0 when shown, 1 when the instance has no such panel.
MRESULT DisplayHelp(HWND hwnd, ULONG panelId) {
    // The strings and the viewer are copied under the lock and used after it is released. A viewer
    // that calls back into the help functions would otherwise block on the mutex, which is not
    // recursive.
    std::string title, panelTitle, text;
    HelpViewer viewer;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        auto it = s.instances.find(hwnd);
        if (it == s.instances.end()) return MRFROMLONG(1);
        auto panel = it->second->library.panels.find(panelId);
        if (panel == it->second->library.panels.end()) return MRFROMLONG(1);
        it->second->lastPanel = panelId;
        title = it->second->windowTitle;
        panelTitle = panel->second.title;
        text = panel->second.text;
        viewer = s.viewer;
    }
    // Without an installed viewer nothing appears, yet the panel has been recorded as the last one
    // and the result is still 0.
    if (viewer) viewer(title, panelTitle, text);
    return MRFROMLONG(0);
}

MRESULT HelpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case HM_DISPLAY_HELP:
        // Panels are known by number only; a panel name finds nothing.
        if (LONGFROMMP(mp2) != HM_RESOURCEID) return MRFROMLONG(1);
        // The low word of mp1 carries the number, which covers the parser's whole range up to
        // 65535.
        return DisplayHelp(hwnd, SHORT1FROMMP(mp1));
    case HM_DISMISS_WINDOW:
        return MRFROMLONG(0);
    case WM_DESTROY:
        // Cleans up here too, so an instance window destroyed without WinDestroyHelpInstance
        // leaves no entry behind.
        Forget(hwnd);
        return MRFROMLONG(0);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// An empty file counts as read and gives an empty text, which ParseHelpLibrary then refuses for
// having no panels.
bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    *text = buf.str();
    return !in.bad();
}

// A resource id travels in the pointer with 0xFFFF above its low word: 0xFFFF0064 gives 0x64,
// which is 100. A value without that mark, such as a real address or null, gives 0.
ULONG HelpTableId(PVOID pht) {
    auto v = reinterpret_cast<std::uintptr_t>(pht);
    return (v >> 16) == 0xFFFF ? static_cast<ULONG>(v & 0xFFFF) : 0;
}

}  // namespace

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

// Replaces the viewer for all instances; an empty function turns the display off.
void SetHelpViewer(HelpViewer viewer) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.viewer = std::move(viewer);
}

}  // namespace pm::driver

namespace pm::internal {

ULONG LastHelpPanel(HWND hwndHelpInstance) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    auto it = s.instances.find(hwndHelpInstance);
    return it == s.instances.end() ? 0 : it->second->lastPanel;
}

HWND QueryHelpInstance(HWND hwndApp) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    auto it = s.associations.find(hwndApp);
    return it == s.associations.end() ? NULLHANDLE : it->second;
}

// Drops the records only: the viewer stays installed, and no window is destroyed here.
void ResetHelp() {
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.instances.clear();
    s.associations.clear();
}

}  // namespace pm::internal

using namespace pm::internal;

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinit) {
    pmtest::NoteCall("WinCreateHelpInstance library=",
                     (phinit && phinit->pszHelpLibraryName ? phinit->pszHelpLibraryName : ""));
    // Both of these exits leave ulReturnCode untouched; the later failures set it through fail.
    if (pmtest::ShouldFail(pmtest::Fault::CreateHelpInstance) || !phinit) return NULLHANDLE;
    auto fail = [&](ULONG code) {
        phinit->ulReturnCode = code;
        return NULLHANDLE;
    };
    // The library is found, read and parsed before any window is created, so a bad file leaves
    // nothing to undo.
    std::string path = FindHelpLibrary(phinit->pszHelpLibraryName ? phinit->pszHelpLibraryName : "");
    if (path.empty()) return fail(kErrorNoLibrary);
    std::string text;
    if (!ReadFile(path, &text)) return fail(kErrorUnreadable);
    auto library = ParseHelpLibrary(text);
    if (!library) return fail(kErrorBadLibrary);

    auto instance = std::make_shared<HelpInstance>();
    instance->windowTitle = phinit->pszHelpWindowTitle ? phinit->pszHelpWindowTitle : "";
    instance->helpTable = HelpTableId(phinit->phtHelpTable);
    instance->library = std::move(*library);

    WinRegisterClass(hab, kHelpClass, HelpInstanceProc, 0, 0);
    HWND hwnd = WinCreateWindow(HWND_OBJECT, kHelpClass, instance->windowTitle.c_str(), 0, 0, 0, 0, 0, NULLHANDLE,
                                HWND_TOP, 0, nullptr, nullptr);
    if (!hwnd) return fail(kErrorNoWindow);
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        // The window handle is the key, so the instance can be filed only once the window exists.
        s.instances[hwnd] = std::move(instance);
    }
    phinit->ulReturnCode = 0;
    return hwnd;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) {
    pmtest::NoteCall("WinDestroyHelpInstance hi=", hwndHelpInstance);
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        // The lock must be released before WinDestroyWindow, because the WM_DESTROY handler takes
        // it again in Forget.
        if (!s.instances.count(hwndHelpInstance)) return FALSE;
    }
    WinDestroyWindow(hwndHelpInstance);
    Forget(hwndHelpInstance);
    return TRUE;
}

BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp) {
    pmtest::NoteCall("WinAssociateHelpInstance hi=", hwndHelpInstance, " app=", hwndApp);
    if (pmtest::ShouldFail(pmtest::Fault::AssociateHelp)) return FALSE;
    WindowInfo info;
    if (!QueryWindowInfo(hwndApp, &info)) return FALSE;
    auto& s = State();
    std::lock_guard guard(s.lock);
    // A null or destroyed instance is refused, so this call cannot be used to clear an
    // association.
    if (!s.instances.count(hwndHelpInstance)) return FALSE;
    // A window has one instance at a time and a later call replaces it, but one instance may serve
    // several windows.
    s.associations[hwndApp] = hwndHelpInstance;
    return TRUE;
}
