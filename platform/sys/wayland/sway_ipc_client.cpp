// Sway's IPC: each message is "i3-ipc", a 32-bit payload length and a
// 32-bit type in the host's byte order, then the JSON payload. Events have
// the high bit of the type set.
#include "sway_ipc_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pm::sys {
namespace {

// No terminating NUL here, so sizeof gives 6 and the whole header is 6 + 8 = 14 bytes.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kWindowEvent = 0x80000003;
constexpr std::uint32_t kMaxPayload = 64u << 20;  // a tree of many thousand windows fits

// send may take only part of the data, so this loops until the rest is out. MSG_NOSIGNAL makes a
// closed peer an error return instead of a SIGPIPE that would end the process.
bool WriteFully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendMessage(int fd, std::uint32_t type, std::string_view payload) {
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return WriteFully(fd, message.data(), message.size());
}

}  // namespace

std::unique_ptr<SwayIpcClient> SwayIpcClient::Start(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path has to hold the path and its NUL, so a path of exactly its size is already too
    // long.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return nullptr;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // Subscribing comes before asking for the tree: a window that changes after the tree was taken
    // then still arrives as an event. In the other order, a change between the two requests would
    // be lost. The answers are read later, by Run.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        !SendMessage(fd, kSubscribe, R"(["window"])") || !SendMessage(fd, kGetTree, "")) {
        close(fd);
        return nullptr;
    }
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<SwayIpcClient> client(new SwayIpcClient(fd, wakeFd));
    // The thread holds a plain pointer to the client, which is why the destructor joins it before
    // anything is torn down.
    client->thread_ = std::thread([c = client.get()] { c->Run(); });
    return client;
}

SwayIpcClient::SwayIpcClient(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}

SwayIpcClient::~SwayIpcClient() {
    // The flag is set before the wake-up, so that the thread finds it set when poll returns. The
    // descriptors are closed only after the join, since the thread polls them until then.
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    close(wakeFd_);
    close(fd_);
}

std::vector<SwayView> SwayIpcClient::Views() const {
    std::lock_guard lock(mu_);
    // Events can arrive ahead of the tree and leave just a few views in views_; ready_ keeps such
    // a partial list from callers.
    return ready_ ? views_.Views() : std::vector<SwayView>{};
}

bool SwayIpcClient::Ready() const {
    std::lock_guard lock(mu_);
    return ready_;
}

std::uint64_t SwayIpcClient::Generation() const {
    std::lock_guard lock(mu_);
    return generation_;
}

bool SwayIpcClient::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    // Returns at once if the generation already differs from `seen`, so a change between reading
    // it and waiting is not missed. False means the timeout passed without one.
    return changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
}

// The caller holds mu_, which guards generation_.
void SwayIpcClient::Changed() {
    ++generation_;
    changed_.notify_all();
}

// Reads until size bytes are in, waking for the stop request. False when
// the socket closed or stop was asked.
bool SwayIpcClient::ReadFully(void* buffer, std::size_t size) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Checked before the socket, so a stop wins even when data is waiting. The eventfd is
        // never read and stays readable, so a later poll would not block either.
        if (stop_) return false;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t n = recv(fd_, out, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// False ends the connection in Run: after a wrong magic or an oversized length, there is no
// telling where the next message starts. The length is checked before the resize, so that a bad
// header cannot ask for gigabytes. A length of 0 reads nothing and succeeds.
bool SwayIpcClient::ReadMessage(std::uint32_t* type, std::string* payload) {
    char header[sizeof kMagic + 8];
    if (!ReadFully(header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
    std::uint32_t length = 0;
    std::memcpy(&length, header + sizeof kMagic, sizeof length);
    std::memcpy(type, header + sizeof kMagic + 4, sizeof *type);
    if (length > kMaxPayload) return false;
    payload->resize(length);
    return ReadFully(payload->data(), length);
}

void SwayIpcClient::Run() {
    std::uint32_t type = 0;
    std::string payload;
    while (!stop_ && ReadMessage(&type, &payload)) {
        // Taken only once the whole message is in, so readers of the views never wait for the
        // socket.
        std::lock_guard lock(mu_);
        if (type == kGetTree) {
            if (views_.ApplyTree(payload)) ready_ = true;
        } else if (type == kWindowEvent) {
            views_.ApplyWindowEvent(payload);
        } else {
            continue;  // the subscription's answer and other events
        }
        Changed();
    }
    // Sway went away (or we stop): no view is known any more.
    std::lock_guard lock(mu_);
    // views_ keeps its content, but Views() returns an empty list from here on. The last Changed
    // wakes waiters so that they notice.
    ready_ = false;
    Changed();
}

}  // namespace pm::sys
