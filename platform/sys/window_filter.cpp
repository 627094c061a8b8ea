// The rules of the switch list for the windows of the X desktop.
#include "window_filter.h"

#include <algorithm>
#include <string>

#include "../common/utf8_prefix.h"
#include "compound_text.h"

namespace pm::sys {
namespace {

constexpr std::size_t kTitleMax = 63;

// WM_NAME of type STRING is Latin-1.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char ch : text) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else {
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

std::string BoundedTitle(std::string title) {
    if (auto cut = title.find('\0'); cut != std::string::npos) title.resize(cut);
    title.resize(Utf8Prefix(title.data(), title.size(), kTitleMax));
    return title;
}

std::string TitleOf(const WindowProperties& p) {
    if (!p.netName.empty()) return BoundedTitle(std::string(p.netName));
    if (p.nameIsLatin1) return BoundedTitle(Latin1ToUtf8(p.name));
    if (p.nameIsCompoundText) return BoundedTitle(CompoundTextToUtf8(p.name));
    return BoundedTitle(std::string(p.name));
}

bool IsOwnWindow(std::uint32_t window, const std::vector<std::uint64_t>* own) {
    return own != nullptr && std::binary_search(own->begin(), own->end(), std::uint64_t{window});
}

}  // namespace

bool IsThisHost(std::string_view machine, std::string_view host) {
    if (machine.empty() || host.empty()) return false;
    if (machine == host) return true;
    auto qualifies = [](std::string_view shortName, std::string_view full) {
        return shortName.find('.') == std::string_view::npos && full.size() > shortName.size() &&
               full.substr(0, shortName.size()) == shortName && full[shortName.size()] == '.';
    };
    return qualifies(machine, host) || qualifies(host, machine);
}

std::optional<DesktopWindow> ListedWindow(const WindowProperties& p, const ListingContext& context) {
    if (p.desktopOrDock || p.skipTaskbar || IsOwnWindow(p.window, context.ownWindows)) return std::nullopt;
    DesktopWindow entry;
    entry.window = p.window;
    entry.title = TitleOf(p);
    // An id is only meaningful on this host (and then names a process of
    // this machine's process list).
    if (IsThisHost(p.machine, context.host)) {
        // Any client may claim any id in _NET_WM_PID; the X server knows
        // the process of the client that made the window (unless it came
        // over the network). A claim that the server contradicts names no
        // process, so that switching to a process never brings up a window
        // of another.
        const std::uint32_t owner = context.resourcePid ? context.resourcePid(p.window) : 0;
        if (!p.netPid) {
            entry.pid = owner;
        } else if (owner == 0 || owner == *p.netPid) {
            entry.pid = *p.netPid;
        }
    }
    return entry;
}

}  // namespace pm::sys
