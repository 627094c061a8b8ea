// Handles that pin one process each: a signal sent through a handle reaches
// the process it was opened for or none, however soon its id is handed out
// again. On Linux a handle is a pidfd; tests put handles of their own in
// its place (a fake procfs tree has no real processes to pin).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pm::sys {

class ProcessHandles {
public:
    virtual ~ProcessHandles() = default;
    // A handle for whatever process holds the id now; -1 with errno set
    // when none (ESRCH: no such process; EMFILE/ENFILE: out of descriptors;
    // ENOSYS: the system has no such handles).
    virtual int Open(std::uint32_t pid) = 0;
    virtual void Close(int handle) = 0;
    // The signal through the handle: 0, or -1 with errno (ESRCH once the
    // process has ended, EPERM for another user's).
    virtual int Signal(int handle, int sig) = 0;
    // The signal by id, for a process without a handle: 0 or -1 with errno.
    virtual int SignalId(std::uint32_t pid, int sig) = 0;
    // Appends the open handles whose process has ended (a zombie too), in
    // no particular order. Costs one call for all handles, not one each.
    virtual void Ended(std::vector<int>* handles) = 0;
};

// pidfds; their ends are watched by one epoll set.
std::shared_ptr<ProcessHandles> MakePidfdHandles();

// How many descriptors the process services may hold as handles: the soft
// limit of open files, raised once to the hard limit, less a reserve for
// everything else the program opens (its display connection, files).
std::size_t HandleBudget();

}  // namespace pm::sys
