// A desktop's window list without an X server: each window described by the
// properties the X server would give, read through the same rules as the X
// server's windows (pm::sys::ListedWindow). Activation and close requests
// are recorded.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/window_filter.h"
#include "platform/sys/window_list_source.h"

struct FakeWindow {
    std::uint32_t window = 0;
    std::string netName;               // _NET_WM_NAME
    std::string name;                  // WM_NAME
    bool nameIsLatin1 = false;         // WM_NAME of type STRING
    std::optional<std::uint32_t> pid;  // _NET_WM_PID
    std::string machine;               // WM_CLIENT_MACHINE
    std::uint32_t resourcePid = 0;     // the owner as X-Resource names it
    bool desktopOrDock = false;
    bool skipTaskbar = false;

    pm::sys::WindowProperties Properties() const;
};

class FakeDesktop final : public pm::sys::WindowListSource {
public:
    explicit FakeDesktop(std::string host) : host_(std::move(host)) {}

    // At the end of the client list, or in the place of the window with
    // the same id.
    void Add(const FakeWindow& window);
    void Remove(std::uint32_t window);

    bool Windows(const std::vector<std::uint64_t>& ownWindows, std::vector<pm::sys::DesktopWindow>* out) override;
    bool Activate(std::uint32_t window) override;
    bool Close(std::uint32_t window) override;

    std::vector<std::uint32_t> Activated() const;
    std::vector<std::uint32_t> Closed() const;

private:
    mutable std::mutex mu_;
    std::string host_;
    std::vector<FakeWindow> windows_;
    std::vector<std::uint32_t> activated_;
    std::vector<std::uint32_t> closed_;
};
