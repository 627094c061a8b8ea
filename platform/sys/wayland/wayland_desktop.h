// The desktop's application windows as a Wayland compositor publishes them
// (wlroots foreign-toplevel management), with the process ids that sway's
// IPC tells where it runs: the switch list's source on such a desktop.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "foreign_toplevel_client.h"
#include "pid_join.h"
#include "sway_ipc_client.h"
#include "../window_list_source.h"

namespace pm::sys {

class WaylandDesktop final : public WindowListSource {
public:
    // ipc may be null (a compositor other than sway): the ids are then 0.
    WaylandDesktop(std::unique_ptr<ForeignToplevelClient> toplevels, std::unique_ptr<SwayIpcClient> ipc);

    // The toplevels in the compositor's order, without this program's own.
    // False once the compositor went away.
    bool Windows(const std::vector<std::uint64_t>& ownWindows, std::vector<DesktopWindow>* out) override;
    bool Activate(std::uint32_t window) override;
    bool Close(std::uint32_t window) override;

private:
    bool IsOwn(const Toplevel& toplevel, const ViewMatch* match, const std::vector<std::uint64_t>& ownWindows,
               const std::vector<std::string>& ownTitles) const;

    std::unique_ptr<ForeignToplevelClient> toplevels_;
    std::unique_ptr<SwayIpcClient> ipc_;
    std::uint32_t ownPid_;
    std::mutex mu_;                                        // guards joined_
    std::unordered_map<std::uint32_t, ViewMatch> joined_;  // by toplevel id
};

// A desktop of the compositor named by WAYLAND_DISPLAY, when it publishes
// its toplevels; null otherwise.
std::shared_ptr<WindowListSource> ConnectWaylandDesktop();

}  // namespace pm::sys
