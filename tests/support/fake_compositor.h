// A Wayland compositor in-process that publishes its toplevels through the
// wlroots foreign-toplevel protocol, for tests and benchmarks: it runs its
// own thread, the test changes its toplevels (and may send events in any
// order) and reads back the requests its clients made.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FakeCompositor {
public:
    struct Options {
        bool offerManager = true;   // the foreign-toplevel manager global
        bool offerSeat = true;      // a wl_seat global
        std::uint32_t version = 3;  // the manager's version
        bool answer = true;         // false: the client's connection is never served
    };
    struct Request {
        std::uint32_t toplevel;  // the fake's id
        std::string what;        // "activate" (with a seat) or "close"
    };

    explicit FakeCompositor(Options options);
    FakeCompositor() : FakeCompositor(Options{}) {}
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    // One end of a new client connection (for wl_display_connect_to_fd).
    int ConnectClient();

    // Toplevels: each change is sent to every bound client at once; `done`
    // false leaves the group open (a later Done closes it).
    std::uint32_t Add(const std::string& title, const std::string& appId, bool done = true);
    void SetTitle(std::uint32_t id, const std::string& title, bool done = true);
    void SetAppId(std::uint32_t id, const std::string& appId, bool done = true);
    void SetActivated(std::uint32_t id, bool activated, bool done = true);
    void Done(std::uint32_t id);
    void Close(std::uint32_t id);
    // The manager tells its clients it is finished.
    void Finish();
    // Every client is cut off, as when the compositor ends.
    void DropClients();

    std::vector<Request> Requests() const;
    // Waits (bounded) until at least n requests have come.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

    struct State;  // the server side (fake_compositor.cpp)

private:
    std::unique_ptr<State> state_;
};
