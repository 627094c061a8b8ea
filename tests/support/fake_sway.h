// Sway's IPC socket in-process: answers the subscription and GET_TREE with
// a tree the test sets, sends window events on request, and can go away.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

// Plays the server side of sway's IPC on a Unix socket: a thread accepts one client and answers
// its requests in turn, while the test can push events into the same connection. The mutex covers
// each send, so replies and events do not mix their bytes. The constructor listens before it
// starts the thread, so a client can connect as soon as the object exists. Quit shuts the sockets
// down, joins the thread and then closes them.
class FakeSway {
public:
    explicit FakeSway(std::string tree) : tree_(std::move(tree)) {
        path_ = std::filesystem::temp_directory_path() /
                ("taskwart-fake-sway-" + std::to_string(getpid()) + "-" + std::to_string(counter_++) + ".sock");
        // bind fails on a path that exists, such as a socket file left by an earlier process with
        // the same id.
        std::filesystem::remove(path_);
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listen_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeSway() {
        Quit();
        std::filesystem::remove(path_);
    }
    std::string Path() const { return path_.string(); }

    // With no client accepted yet the event is dropped, not kept for later.
    void SendWindowEvent(const std::string& json) {
        std::lock_guard lock(mu_);
        if (client_ >= 0) Send(client_, 0x80000003u, json);
    }
    // Sway ends: the connection closes.
    void Quit() {
        shutdown(listen_, SHUT_RDWR);
        {
            std::lock_guard lock(mu_);
            if (client_ >= 0) shutdown(client_, SHUT_RDWR);
        }
        // Joined before the closes, so the thread cannot use a descriptor number that has been
        // closed and given out again. A second Quit finds nothing left to join or close.
        if (thread_.joinable()) thread_.join();
        if (client_ >= 0) close(client_);
        client_ = -1;
        if (listen_ >= 0) close(listen_);
        listen_ = -1;
    }

private:
    // A message is 6 bytes of magic, 4 of length, 4 of type, then the payload: the 16 bytes of
    // {"success":true} make 30 in all.
    static void Send(int fd, std::uint32_t type, const std::string& payload) {
        std::string m = "i3-ipc";
        auto length = static_cast<std::uint32_t>(payload.size());
        m.append(reinterpret_cast<const char*>(&length), 4);
        m.append(reinterpret_cast<const char*>(&type), 4);
        m += payload;
        // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE that
        // would end the test run.
        [[maybe_unused]] ssize_t n = send(fd, m.data(), m.size(), MSG_NOSIGNAL);
    }
    // recv may deliver less than asked, so this loops until size bytes are in. A size of 0, as for
    // an empty payload, succeeds at once.
    static bool Read(int fd, void* out, std::size_t size) {
        auto* p = static_cast<char*>(out);
        while (size > 0) {
            ssize_t n = recv(fd, p, size, 0);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    void Serve() {
        int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        {
            std::lock_guard lock(mu_);
            client_ = fd;
        }
        char header[14];
        while (Read(fd, header, sizeof header)) {
            std::uint32_t length = 0, type = 0;
            std::memcpy(&length, header + 6, 4);
            std::memcpy(&type, header + 10, 4);
            std::string payload(length, '\0');
            if (!Read(fd, payload.data(), length)) break;
            std::lock_guard lock(mu_);
            // The reply repeats the request's type. Type 4 is GET_TREE; other types get the plain
            // success answer.
            Send(fd, type, type == 4 ? tree_ : std::string(R"({"success":true})"));
        }
    }

    static inline int counter_ = 0;
    std::filesystem::path path_;
    std::string tree_;
    int listen_ = -1;
    std::mutex mu_;
    int client_ = -1;
    std::thread thread_;
};
