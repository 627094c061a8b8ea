// pidfds as process handles, and the descriptor budget they live in.
#include "process_handles.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace pm::sys {
namespace {

// Descriptors kept free for the rest of the program.
constexpr rlim_t kReserve = 256;

class PidfdHandles final : public ProcessHandles {
public:
    PidfdHandles() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}
    ~PidfdHandles() override {
        if (epoll_ >= 0) close(epoll_);
    }
    PidfdHandles(const PidfdHandles&) = delete;
    PidfdHandles& operator=(const PidfdHandles&) = delete;

    int Open(std::uint32_t pid) override {
#ifdef SYS_pidfd_open
        if (epoll_ < 0) {
            errno = ENOSYS;
            return -1;
        }
        int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));  // close-on-exec
        if (fd < 0) return -1;
        // Readable once the process has ended: epoll then names it.
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
        ++watched_;
        return fd;
#else
        (void)pid;
        errno = ENOSYS;
        return -1;
#endif
    }

    void Close(int handle) override {
        if (handle < 0) return;
        // Out of the epoll set first: closing alone would leave it there
        // while a copy of the descriptor lives on (in a child between fork
        // and exec), and the next pidfd under the same number would be
        // reported as ended in its place.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, handle, nullptr);
        close(handle);
        if (watched_ > 0) --watched_;
    }

    int Signal(int handle, int sig) override {
#ifdef SYS_pidfd_send_signal
        return static_cast<int>(syscall(SYS_pidfd_send_signal, handle, sig, nullptr, 0));
#else
        (void)handle;
        (void)sig;
        errno = ENOSYS;
        return -1;
#endif
    }

    int SignalId(std::uint32_t pid, int sig) override { return kill(static_cast<pid_t>(pid), sig); }

    void Ended(std::vector<int>* handles) override {
        if (epoll_ < 0 || watched_ == 0) return;
        // Level-triggered: one call returns every ended process still held,
        // when the buffer has room for all of them.
        events_.resize(std::max<std::size_t>(watched_, 1));
        int n = epoll_wait(epoll_, events_.data(), static_cast<int>(events_.size()), 0);
        for (int i = 0; i < n; ++i) handles->push_back(events_[static_cast<std::size_t>(i)].data.fd);
    }

private:
    int epoll_;
    std::size_t watched_ = 0;
    std::vector<epoll_event> events_;
};

}  // namespace

std::shared_ptr<ProcessHandles> MakePidfdHandles() { return std::make_shared<PidfdHandles>(); }

std::size_t HandleBudget() {
    static const std::size_t budget = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{0};
        if (limit.rlim_cur < limit.rlim_max) {
            rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max;
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
        }
        if (limit.rlim_cur == RLIM_INFINITY) return std::size_t{1} << 20;
        return limit.rlim_cur > kReserve ? static_cast<std::size_t>(limit.rlim_cur - kReserve) : std::size_t{0};
    }();
    return budget;
}

}  // namespace pm::sys
