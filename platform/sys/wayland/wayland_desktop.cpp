// Reads the toplevel model and sway's views at refresh time, joins them and
// leaves out this program's own frames. The protocol work itself runs on
// the clients' threads; nothing here waits for the compositor.
#include "wayland_desktop.h"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>

#include "../../common/utf8_prefix.h"
#include "pm/services.h"

namespace pm::sys {
namespace {

constexpr std::size_t kTitleMax = 63;
constexpr auto kStartTimeout = std::chrono::seconds(2);

std::string BoundedTitle(const std::string& title) {
    std::string out = title.substr(0, title.find('\0'));
    out.resize(Utf8Prefix(out.data(), out.size(), kTitleMax));
    return out;
}

}  // namespace

WaylandDesktop::WaylandDesktop(std::unique_ptr<ForeignToplevelClient> toplevels, std::unique_ptr<SwayIpcClient> ipc)
    : toplevels_(std::move(toplevels)), ipc_(std::move(ipc)), ownPid_(static_cast<std::uint32_t>(getpid())) {}

// Our frames: through XWayland, the X windows the display driver reports;
// natively, the views of this very process (sway has the id from the
// socket, not from the client). Without sway's IPC only the title is left:
// a toplevel titled as one of our task-list frames (ownTitles).
bool WaylandDesktop::IsOwn(const Toplevel& toplevel, const ViewMatch* match,
                           const std::vector<std::uint64_t>& ownWindows,
                           const std::vector<std::string>& ownTitles) const {
    if (match != nullptr) {
        if (match->xWindow != 0)
            return std::binary_search(ownWindows.begin(), ownWindows.end(), std::uint64_t{match->xWindow});
        return match->native && match->pid == ownPid_;
    }
    return std::find(ownTitles.begin(), ownTitles.end(), toplevel.title) != ownTitles.end();
}

bool WaylandDesktop::Windows(const std::vector<std::uint64_t>& ownWindows, std::vector<DesktopWindow>* out) {
    out->clear();
    if (!toplevels_->Connected()) return false;
    std::vector<Toplevel> listed = toplevels_->List().Listed();
    std::vector<std::string> ownTitles;
    if (ipc_ == nullptr) {
        for (TaskListFrame& frame : TaskListFrames()) ownTitles.push_back(std::move(frame.title));
    }
    std::lock_guard lock(mu_);
    if (ipc_ != nullptr) JoinViews(listed, ipc_->Views(), &joined_);
    out->reserve(listed.size());
    for (const Toplevel& t : listed) {
        auto it = joined_.find(t.id);
        const ViewMatch* match = it != joined_.end() ? &it->second : nullptr;
        if (IsOwn(t, match, ownWindows, ownTitles)) continue;
        DesktopWindow w;
        w.window = t.id;
        w.pid = match != nullptr ? match->pid : 0;
        w.title = BoundedTitle(t.title);
        out->push_back(std::move(w));
    }
    return true;
}

bool WaylandDesktop::Activate(std::uint32_t window) {
    return toplevels_->Send(window, ForeignToplevelClient::Request::Activate);
}

bool WaylandDesktop::Close(std::uint32_t window) {
    return toplevels_->Send(window, ForeignToplevelClient::Request::Close);
}

std::shared_ptr<WindowListSource> ConnectWaylandDesktop() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    auto toplevels = ForeignToplevelClient::Start(wl_display_connect(nullptr), kStartTimeout);
    if (!toplevels) return nullptr;
    std::unique_ptr<SwayIpcClient> ipc;
    if (const char* sock = std::getenv("SWAYSOCK"); sock != nullptr && *sock != '\0') ipc = SwayIpcClient::Start(sock);
    return std::make_shared<WaylandDesktop>(std::move(toplevels), std::move(ipc));
}

}  // namespace pm::sys
