/*
 * Answers window list queries from windows held in memory, passing each through
 * pm::sys::ListedWindow, which decides whether and how it is listed. Activation and close requests
 * are only noted and change nothing in the list. One mutex covers all of it, so a test may change
 * windows while another thread lists them.
 */
#include "fake_desktop.h"

#include <algorithm>

// Leaves out resourcePid, which the listing asks for separately through the context's callback.
pm::sys::WindowProperties FakeWindow::Properties() const {
    pm::sys::WindowProperties p;
    p.window = window;
    p.netName = netName;
    p.name = name;
    p.nameIsLatin1 = nameIsLatin1;
    p.netPid = pid;
    p.machine = machine;
    p.desktopOrDock = desktopOrDock;
    p.skipTaskbar = skipTaskbar;
    return p;
}

void FakeDesktop::Add(const FakeWindow& window) {
    std::lock_guard lock(mu_);
    auto same =
        std::find_if(windows_.begin(), windows_.end(), [&](const FakeWindow& w) { return w.window == window.window; });
    if (same != windows_.end()) {
        *same = window;
    } else {
        windows_.push_back(window);
    }
}

void FakeDesktop::Remove(std::uint32_t window) {
    std::lock_guard lock(mu_);
    std::erase_if(windows_, [&](const FakeWindow& w) { return w.window == window; });
}

bool FakeDesktop::Windows(const std::vector<std::uint64_t>& ownWindows, std::vector<pm::sys::DesktopWindow>* out) {
    std::lock_guard lock(mu_);
    out->clear();
    pm::sys::ListingContext context;
    context.host = host_;
    context.ownWindows = &ownWindows;
    // Runs while Windows holds the mutex, so it must not lock again. An unknown window gives 0.
    context.resourcePid = [this](std::uint32_t window) {
        for (const FakeWindow& w : windows_)
            if (w.window == window) return w.resourcePid;
        return std::uint32_t{0};
    };
    for (const FakeWindow& w : windows_) {
        if (auto entry = pm::sys::ListedWindow(w.Properties(), context)) out->push_back(std::move(*entry));
    }
    return true;
}

// Succeeds for any id, even one not in the list.
bool FakeDesktop::Activate(std::uint32_t window) {
    std::lock_guard lock(mu_);
    activated_.push_back(window);
    return true;
}

bool FakeDesktop::Close(std::uint32_t window) {
    std::lock_guard lock(mu_);
    closed_.push_back(window);
    return true;
}

std::vector<std::uint32_t> FakeDesktop::Activated() const {
    std::lock_guard lock(mu_);
    return activated_;
}

std::vector<std::uint32_t> FakeDesktop::Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
}
