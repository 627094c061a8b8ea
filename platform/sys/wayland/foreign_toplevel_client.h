// A client of the wlroots foreign-toplevel management protocol on a
// connection and a thread of its own: the compositor's events keep a
// ToplevelList up to date, and requests reach the compositor through one
// function, carried out on that thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "toplevel_list.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace pm::sys {

class ForeignToplevelClient {
public:
    enum class Request { Activate, Close };

    // Takes the connection (null: none) and binds the compositor's manager.
    // Null when the compositor offers none, does not answer within
    // `timeout`, or the connection fails.
    static std::unique_ptr<ForeignToplevelClient> Start(wl_display* display, std::chrono::milliseconds timeout);
    ~ForeignToplevelClient();
    ForeignToplevelClient(const ForeignToplevelClient&) = delete;
    ForeignToplevelClient& operator=(const ForeignToplevelClient&) = delete;

    const ToplevelList& List() const { return list_; }
    // False once the compositor went away or stopped announcing toplevels.
    bool Connected() const { return connected_.load(); }
    // Queues the request for the toplevel; the protocol thread sends it if
    // the toplevel is still there. False when the connection is gone.
    bool Send(std::uint32_t toplevel, Request request);

private:
    explicit ForeignToplevelClient(wl_display* display);
    enum class Phase { Starting, Running, Failed };

    void Run();
    bool Bind();
    bool Pump(int timeoutMs);
    void SendQueued();
    void SetPhase(Phase phase);
    void Disconnected();

    friend struct ForeignToplevelEvents;
    void OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void OnToplevel(zwlr_foreign_toplevel_handle_v1* handle);
    void OnClosed(std::uint32_t id);
    void OnFinished();

    wl_display* display_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    ToplevelList list_;

    std::mutex mu_;  // guards phase_ and requests_
    std::condition_variable phaseChanged_;
    Phase phase_ = Phase::Starting;
    std::deque<std::pair<std::uint32_t, Request>> requests_;

    // Only the protocol thread touches these.
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::uint32_t managerName_ = 0, managerVersion_ = 0, seatName_ = 0;
    std::uint32_t nextId_ = 1;
    std::unordered_map<std::uint32_t, zwlr_foreign_toplevel_handle_v1*> handles_;
};

}  // namespace pm::sys
