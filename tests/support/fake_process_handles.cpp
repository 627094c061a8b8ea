/*
 * Imitates process handles that stay tied to one life of a process id. Open stores the id's
 * current life number and End raises it, so Signal and Ended recognise a handle whose process is
 * gone even if the id is in use again.
 */
#include "fake_process_handles.h"

#include <cerrno>

// A handle opened at life 0 counts as ended once this makes it 1; one opened afterwards holds 1
// and works.
void FakeProcessHandles::End(std::uint32_t pid) {
    std::lock_guard lock(mu_);
    ++life_[pid];
}

void FakeProcessHandles::LimitOpenHandles(std::size_t limit) {
    std::lock_guard lock(mu_);
    limit_ = limit;
}

int FakeProcessHandles::Open(std::uint32_t pid) {
    std::lock_guard lock(mu_);
    // Counts the handles open now, so a Close makes room again.
    if (open_.size() >= limit_) {
        errno = EMFILE;
        return -1;
    }
    int handle = next_++;
    open_[handle] = Pin{pid, life_[pid]};
    ++opened_;
    return handle;
}

void FakeProcessHandles::Close(int handle) {
    std::lock_guard lock(mu_);
    open_.erase(handle);
}

int FakeProcessHandles::Signal(int handle, int sig) {
    std::lock_guard lock(mu_);
    auto it = open_.find(handle);
    if (it == open_.end()) {
        errno = EBADF;
        return -1;
    }
    if (life_[it->second.pid] != it->second.life) {
        errno = ESRCH;
        return -1;
    }
    signals_.push_back("handle " + std::to_string(it->second.pid) + ":" + std::to_string(sig));
    return 0;
}

// Has no life to compare, so it succeeds even after End. The prefix tells the two ways apart: "id
// 7:15" against "handle 7:15".
int FakeProcessHandles::SignalId(std::uint32_t pid, int sig) {
    std::lock_guard lock(mu_);
    signals_.push_back("id " + std::to_string(pid) + ":" + std::to_string(sig));
    return 0;
}

// Appends without clearing, and names an ended handle again on each call until it is closed.
void FakeProcessHandles::Ended(std::vector<int>* handles) {
    std::lock_guard lock(mu_);
    for (const auto& [handle, pin] : open_) {
        if (life_[pin.pid] != pin.life) handles->push_back(handle);
    }
}

std::vector<std::string> FakeProcessHandles::Signals() const {
    std::lock_guard lock(mu_);
    return signals_;
}

int FakeProcessHandles::Opened() const {
    std::lock_guard lock(mu_);
    return opened_;
}

int FakeProcessHandles::OpenNow() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(open_.size());
}
