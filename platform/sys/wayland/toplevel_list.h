// The toplevels a Wayland compositor announces, as its events leave them:
// written by the protocol thread, read by the program at refresh time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pm::sys {

// One toplevel as the last "done" of its events left it.
struct Toplevel {
    std::uint32_t id = 0;  // ours, never reused within a connection
    std::string title;     // UTF-8, as the compositor sent it
    std::string appId;
    bool activated = false;
};

class ToplevelList {
public:
    // ---- the protocol thread ----
    // A new toplevel; it is listed from its first Done on.
    void Opened(std::uint32_t id);
    // Changes that take effect at the next Done of the same toplevel.
    void Title(std::uint32_t id, std::string_view title);
    void AppId(std::uint32_t id, std::string_view appId);
    void Activated(std::uint32_t id, bool activated);
    void Done(std::uint32_t id);
    void Closed(std::uint32_t id);
    // The compositor went away: no toplevels any more.
    void Clear();

    // ---- any thread ----
    // The listed toplevels in the order the compositor announced them.
    std::vector<Toplevel> Listed() const;
    // Counts every change; WaitForChange waits until it passes `seen`.
    std::uint64_t Generation() const;
    bool WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;

private:
    struct Entry {
        Toplevel current;
        Toplevel pending;
        bool listed = false;
    };
    Entry* FindLocked(std::uint32_t id);
    void ChangedLocked();

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::vector<Entry> entries_;  // in announcement order
    std::uint64_t generation_ = 0;
};

}  // namespace pm::sys
