// Process handles for a fake procfs tree: each handle pins one "life" of an
// id. A test ends that life (End) to stand for the process's end; whatever
// holds the id afterwards is another process, which the old handles never
// reach. Signals are recorded, not sent.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/process_handles.h"

class FakeProcessHandles final : public pm::sys::ProcessHandles {
public:
    // The process that holds the id now has ended.
    void End(std::uint32_t pid);
    // Open fails with EMFILE once this many handles are open.
    void LimitOpenHandles(std::size_t limit);

    int Open(std::uint32_t pid) override;
    void Close(int handle) override;
    int Signal(int handle, int sig) override;
    int SignalId(std::uint32_t pid, int sig) override;
    void Ended(std::vector<int>* handles) override;

    // "pid:signal" for each signal that reached a process, through a handle
    // ("handle") or by id ("id"), e.g. "handle 7:15".
    std::vector<std::string> Signals() const;
    int Opened() const;
    int OpenNow() const;

private:
    struct Pin {
        std::uint32_t pid;
        std::uint32_t life;
    };
    mutable std::mutex mu_;
    std::map<std::uint32_t, std::uint32_t> life_;  // by id: the life that holds it now
    std::map<int, Pin> open_;
    int next_ = 1000;
    int opened_ = 0;
    std::size_t limit_ = static_cast<std::size_t>(-1);
    std::vector<std::string> signals_;
};
