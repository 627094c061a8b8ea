// The switch list: entry 0 is the desktop itself, then our own frames that
// asked for a window-list entry (FCF_TASKLIST), then the application windows
// of the X desktop. Every entry keeps its switch handle, and every X window
// its window handle, for as long as it stays in the list.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../common/utf8_prefix.h"
#include "pm/pmshl.h"
#include "pm/pmtest.h"
#include "pm/pmwin.h"
#include "pm/services.h"
#include "window_list_source.h"

namespace pm::sys {
namespace {

constexpr char kDesktopTitle[] = "Arbeitsoberfläche";
constexpr std::size_t kEntrySize = sizeof(SWENTRY);
constexpr std::size_t kCountSize = sizeof(ULONG);

// The operations of a window handle that stands for a desktop window.
class DesktopWindowOps final : public ForeignWindow {
public:
    DesktopWindowOps(std::shared_ptr<WindowListSource> source, std::uint32_t window)
        : source_(std::move(source)), window_(window) {}
    void Activate() override { source_->Activate(window_); }
    void Close() override { source_->Close(window_); }

private:
    std::shared_ptr<WindowListSource> source_;
    std::uint32_t window_;
};

enum class Kind { Desktop, Own, Foreign };

struct Entry {
    HSWITCH hswitch = 0;
    HWND hwnd = 0;
    PID pid = 0;
    Kind kind = Kind::Desktop;
    std::string title;
    std::shared_ptr<ForeignWindow> ops;  // foreign windows
};

std::string Bounded(const std::string& title) {
    return title.substr(0, Utf8Prefix(title.data(), title.size(), MAXNAMEL + 3));
}

class SwitchList {
public:
    static SwitchList& Instance() {
        static SwitchList list;
        return list;
    }

    // Reads the list anew from its sources.
    std::vector<Entry> Refresh() {
        std::vector<TaskListFrame> frames = TaskListFrames();
        std::vector<DesktopWindow> clients;
        std::shared_ptr<WindowListSource> source = Source();
        source->Windows(OwnNativeWindows(), &clients);  // none without an X server

        std::vector<HWND> gone;
        std::vector<Entry> entries;
        {
            std::lock_guard lock(mu_);
            entries.reserve(1 + frames.size() + clients.size());
            Entry desktop;
            desktop.hswitch = desktopSwitch_;
            desktop.hwnd = HWND_DESKTOP;
            desktop.title = kDesktopTitle;
            entries.push_back(std::move(desktop));
            MergeOwnLocked(frames, &entries);
            MergeForeignLocked(source, &clients, &entries, &gone);
            last_ = entries;
        }
        for (HWND hwnd : gone) DestroyForeignWindowHandle(hwnd);
        return entries;
    }

    // Another source; the windows of the last one lose their handles.
    void UseSource(std::shared_ptr<WindowListSource> source) {
        if (!source) source = DefaultWindowListSource();  // may connect: outside the lock
        std::vector<HWND> gone;
        {
            std::lock_guard lock(mu_);
            source_.swap(source);  // the old one ends its threads after the lock
            for (auto& [window, f] : foreign_) gone.push_back(f.hwnd);
            foreign_.clear();
            last_.clear();
        }
        for (HWND hwnd : gone) DestroyForeignWindowHandle(hwnd);
    }

    // The entry from the last reading, read anew once if it is not there.
    bool Find(HSWITCH hswitch, Entry* out) {
        if (hswitch == 0) return false;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) Refresh();
            std::lock_guard lock(mu_);
            auto it = std::find_if(last_.begin(), last_.end(), [&](const Entry& e) { return e.hswitch == hswitch; });
            if (it != last_.end()) {
                *out = *it;
                return true;
            }
        }
        return false;
    }

private:
    struct Foreign {
        HWND hwnd = 0;
        HSWITCH hswitch = 0;
        std::shared_ptr<ForeignWindow> ops;
    };

    SwitchList() : ownPid_(static_cast<PID>(getpid())), source_(DefaultWindowListSource()) {
        desktopSwitch_ = NewSwitchHandle();
        // A test's reset drops every window handle, the foreign ones too.
        AddResetHook([this] {
            std::lock_guard lock(mu_);
            own_.clear();
            foreign_.clear();
            last_.clear();
        });
    }

    // Our frames keep their switch handles from one reading to the next.
    void MergeOwnLocked(const std::vector<TaskListFrame>& frames, std::vector<Entry>* entries) {
        std::unordered_map<HWND, HSWITCH> own;
        for (const auto& frame : frames) {
            auto it = own_.find(frame.hwnd);
            HSWITCH hswitch = it != own_.end() ? it->second : NewSwitchHandle();
            own.emplace(frame.hwnd, hswitch);
            Entry e;
            e.hswitch = hswitch;
            e.hwnd = frame.hwnd;
            e.pid = ownPid_;
            e.kind = Kind::Own;
            e.title = Bounded(frame.title);
            entries->push_back(std::move(e));
        }
        own_.swap(own);
    }

    // Desktop windows keep their handles; a new one gets a window handle
    // and a switch handle, and those of windows that left go into *gone.
    void MergeForeignLocked(const std::shared_ptr<WindowListSource>& source, std::vector<DesktopWindow>* clients,
                            std::vector<Entry>* entries, std::vector<HWND>* gone) {
        std::unordered_map<std::uint32_t, Foreign> foreign;
        for (auto& client : *clients) {
            auto it = foreign_.find(client.window);
            Foreign f;
            if (it != foreign_.end()) {
                f = std::move(it->second);
                foreign_.erase(it);
            } else {
                f.ops = std::make_shared<DesktopWindowOps>(source, client.window);
                f.hwnd = CreateForeignWindowHandle(f.ops);
                f.hswitch = NewSwitchHandle();
                if (f.hwnd == 0) continue;
            }
            Entry e;
            e.hswitch = f.hswitch;
            e.hwnd = f.hwnd;
            e.pid = client.pid;
            e.kind = Kind::Foreign;
            e.title = std::move(client.title);
            e.ops = f.ops;
            entries->push_back(std::move(e));
            foreign.emplace(client.window, std::move(f));
        }
        for (auto& [window, f] : foreign_) gone->push_back(f.hwnd);  // left the desktop
        foreign_.swap(foreign);
    }

    std::shared_ptr<WindowListSource> Source() {
        std::lock_guard lock(mu_);
        return source_;
    }

    HSWITCH NewSwitchHandle() {
        HSWITCH h = nextSwitch_++;
        if (nextSwitch_ == 0) nextSwitch_ = 1;
        return h;
    }

    std::mutex mu_;
    PID ownPid_;
    HSWITCH nextSwitch_ = 1;
    HSWITCH desktopSwitch_ = 0;
    std::shared_ptr<WindowListSource> source_;
    std::unordered_map<HWND, HSWITCH> own_;               // our frames
    std::unordered_map<std::uint32_t, Foreign> foreign_;  // by window id
    std::vector<Entry> last_;
};

void FillControl(const Entry& e, SWCNTRL* ctl) {
    std::memset(ctl, 0, sizeof *ctl);
    ctl->hwnd = e.hwnd;
    ctl->idProcess = e.pid;
    ctl->uchVisibility = SWL_VISIBLE;
    ctl->fbJump = SWL_JUMPABLE;
    std::memcpy(ctl->szSwtitle, e.title.data(), std::min(e.title.size(), sizeof ctl->szSwtitle - 1));
}

}  // namespace
}  // namespace pm::sys

using pm::sys::Entry;
using pm::sys::Kind;
using pm::sys::SwitchList;

void pm::sys::UseWindowListSource(std::shared_ptr<WindowListSource> source) {
    SwitchList::Instance().UseSource(std::move(source));
}

ULONG WinQuerySwitchList(HAB, PSWBLOCK pswblk, ULONG cbBuf) {
    std::vector<Entry> entries = SwitchList::Instance().Refresh();
    if (pswblk == nullptr) return static_cast<ULONG>(entries.size());  // how many there are
    if (cbBuf < pm::sys::kCountSize) return 0;
    ULONG count =
        static_cast<ULONG>(std::min<std::size_t>(entries.size(), (cbBuf - pm::sys::kCountSize) / pm::sys::kEntrySize));
    // Entries lie at 4 + 100 * i; the block's one-element array is only a header.
    auto* out = reinterpret_cast<unsigned char*>(pswblk);
    std::memcpy(out, &count, sizeof count);
    for (ULONG i = 0; i < count; ++i) {
        SWENTRY entry;
        entry.hswitch = entries[i].hswitch;
        pm::sys::FillControl(entries[i], &entry.swctl);
        std::memcpy(out + pm::sys::kCountSize + i * pm::sys::kEntrySize, &entry, sizeof entry);
    }
    return count;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
    if (hwnd == 0 && pid == 0) return 0;
    for (const Entry& e : SwitchList::Instance().Refresh()) {
        if (hwnd != 0 ? e.hwnd == hwnd : e.pid == pid) return e.hswitch;
    }
    return 0;
}

ULONG WinSwitchToProgram(HSWITCH hswitch) {
    pmtest::NoteCall("WinSwitchToProgram hswitch=", hswitch);
    Entry e;
    if (!SwitchList::Instance().Find(hswitch, &e)) return ERROR_INVALID_HANDLE;
    switch (e.kind) {
    case Kind::Desktop:
        return NO_ERROR;
    case Kind::Own:
        return WinSetWindowPos(e.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_SHOW | SWP_ZORDER)
                   ? NO_ERROR
                   : ERROR_INVALID_HANDLE;
    case Kind::Foreign:
        e.ops->Activate();
        return NO_ERROR;
    }
    return ERROR_INVALID_HANDLE;
}

ULONG WinQuerySwitchEntry(HSWITCH hswitch, SWCNTRL* pswctl) {
    if (pswctl == nullptr) return ERROR_INVALID_PARAMETER;
    Entry e;
    if (!SwitchList::Instance().Find(hswitch, &e)) return ERROR_INVALID_HANDLE;
    pm::sys::FillControl(e, pswctl);
    return NO_ERROR;
}
