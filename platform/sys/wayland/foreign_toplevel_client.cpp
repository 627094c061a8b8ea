// The protocol thread: it binds the manager and a seat, turns the
// compositor's events into ToplevelList changes and sends the queued
// requests. libwayland-client does the wire work; only this thread
// dispatches and only it touches the proxies, so a toplevel that closes
// while a request for it waits is simply not found.
#include "foreign_toplevel_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace pm::sys {

namespace {

// Raising this takes more than the number: a newer version may send events for which the listener
// tables below need entries.
constexpr std::uint32_t kManagerVersion = 3;  // the version this client knows

// What a handle's listener needs to find its toplevel.
struct HandleData {
    // One HandleData is allocated per toplevel in OnToplevel and freed in OnClosed or
    // Disconnected. The plain pointer holds because the client's destructor joins the thread that
    // runs the listeners.
    ForeignToplevelClient* client;
    std::uint32_t id;
};

}  // namespace

// The listeners: plain functions that forward to the client or the list.
struct ForeignToplevelEvents {
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        static_cast<ForeignToplevelClient*>(data)->OnGlobal(registry, name, interface, version);
    }
    // Ignored events still need a function, because libwayland aborts when an event arrives for a
    // null listener entry.
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    static void Toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        static_cast<ForeignToplevelClient*>(data)->OnToplevel(handle);
    }
    static void Finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        static_cast<ForeignToplevelClient*>(data)->OnFinished();
    }

    static ToplevelList& List(void* data) { return static_cast<HandleData*>(data)->client->list_; }
    static std::uint32_t Id(void* data) { return static_cast<HandleData*>(data)->id; }
    static void Title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        List(data).Title(Id(data), title != nullptr ? title : "");
    }
    static void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        List(data).AppId(Id(data), appId != nullptr ? appId : "");
    }
    static void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    // The array carries the complete set of states, so a missing "activated" means the window is
    // no longer active. A size of 8 bytes means two states.
    static void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        bool activated = false;
        const std::size_t count = states->size / sizeof(std::uint32_t);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t state = 0;
            std::memcpy(&state, static_cast<const char*>(states->data) + i * sizeof state, sizeof state);
            activated = activated || state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        }
        List(data).Activated(Id(data), activated);
    }
    // The compositor closes a group of title, app id and state changes with this event, so the
    // list learns here that the group is complete.
    static void Done(void* data, zwlr_foreign_toplevel_handle_v1*) { List(data).Done(Id(data)); }
    static void Closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        // The id is passed by value because OnClosed frees the HandleData behind data.
        static_cast<HandleData*>(data)->client->OnClosed(Id(data));
    }
    static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr wl_registry_listener kRegistry{Global, GlobalRemove};
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManager{Toplevel, Finished};
    // The order must be that of the events in the protocol, since the entries are matched to the
    // struct's members by position.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandle{Title, AppId, OutputEnter, OutputLeave,
                                                                      State, Done,  Closed,      Parent};
};

// Takes over the display: once a client exists, its destructor disconnects it, also when Start
// then fails and returns null. Blocks until the thread reports Running or Failed, or until the
// timeout is over.
std::unique_ptr<ForeignToplevelClient> ForeignToplevelClient::Start(wl_display* display,
                                                                    std::chrono::milliseconds timeout) {
    if (display == nullptr) return nullptr;
    std::unique_ptr<ForeignToplevelClient> client(new ForeignToplevelClient(display));
    if (client->wakeFd_ < 0) return nullptr;
    // The thread keeps a raw pointer, which stays valid when the unique_ptr is moved to the
    // caller, as the object itself does not move.
    client->thread_ = std::thread([c = client.get()] { c->Run(); });
    std::unique_lock lock(client->mu_);
    bool decided = client->phaseChanged_.wait_for(lock, timeout, [&] { return client->phase_ != Phase::Starting; });
    if (!decided || client->phase_ != Phase::Running) {
        // mu_ must be free before the client is destroyed: the destructor joins a thread that may
        // still want the lock in SetPhase.
        lock.unlock();
        return nullptr;  // the destructor stops the thread
    }
    return client;
}

ForeignToplevelClient::ForeignToplevelClient(wl_display* display)
    : display_(display), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ForeignToplevelClient::~ForeignToplevelClient() {
    // The flag has to be set before the wake-up, or the thread could wake, see nothing to do and
    // sleep in poll again.
    stop_ = true;
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
    // The thread destroys its proxies in Disconnected, so the descriptor and the display can go
    // only after the join.
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
    wl_display_disconnect(display_);
}

// May be called from other threads: it queues the request and wakes the protocol thread, which
// does the sending. True means queued, not that the compositor has acted; an unknown id is dropped
// later in SendQueued.
bool ForeignToplevelClient::Send(std::uint32_t toplevel, Request request) {
    if (!connected_) return false;
    {
        std::lock_guard lock(mu_);
        requests_.emplace_back(toplevel, request);
    }
    const std::uint64_t one = 1;
    return write(wakeFd_, &one, sizeof one) == sizeof one;
}

void ForeignToplevelClient::SetPhase(Phase phase) {
    std::lock_guard lock(mu_);
    phase_ = phase;
    phaseChanged_.notify_all();
}

void ForeignToplevelClient::Run() {
    if (!Bind()) {
        SetPhase(Phase::Failed);
    } else {
        // Set before the phase, so that a caller released from Start can call Send at once without
        // being refused.
        connected_ = true;
        SetPhase(Phase::Running);
        while (!stop_ && connected_) {
            // Without a timeout the thread sleeps until the compositor or the eventfd wakes it.
            // Requests go out after the turn's events were handled, so a toplevel closed in that
            // turn is already out of handles_.
            if (!Pump(-1)) break;
            SendQueued();
        }
    }
    Disconnected();
}

// The registry's globals, then the manager and a seat; the manager's first
// toplevels come with the second round trip.
bool ForeignToplevelClient::Bind() {
    registry_ = wl_display_get_registry(display_);
    if (registry_ == nullptr) return false;
    wl_registry_add_listener(registry_, &ForeignToplevelEvents::kRegistry, this);
    // The callback of a sync fires once the compositor has answered everything sent before it.
    // After trip 0 the globals are therefore known, and after trip 1 the toplevels that binding
    // the manager brought.
    for (int trip = 0; trip < 2; ++trip) {
        bool done = false;
        wl_callback* sync = wl_display_sync(display_);
        static constexpr wl_callback_listener kDone{
            [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
        wl_callback_add_listener(sync, &kDone, &done);
        while (!done && !stop_) {
            if (!Pump(-1)) {
                // done lives on this stack frame, so the callback must go before the frame does,
                // or a later event would write to a dead variable.
                wl_callback_destroy(sync);
                return false;
            }
        }
        wl_callback_destroy(sync);
        if (stop_) return false;
        if (trip == 0) {
            if (managerName_ == 0) return false;
            // Binds the lower of both versions, as asking for more than was announced is a
            // protocol error: an announced 2 gives 2, an announced 5 gives 3.
            manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry_, managerName_, &zwlr_foreign_toplevel_manager_v1_interface,
                                 std::min(managerVersion_, kManagerVersion)));
            zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &ForeignToplevelEvents::kManager, this);
            // The seat is optional; without one, Activate requests are dropped in SendQueued while
            // Close still works.
            if (seatName_ != 0)
                seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, seatName_, &wl_seat_interface, 1));
        }
    }
    // OnFinished may have run during the second trip and reset manager_, in which case there is
    // nothing to follow.
    return manager_ != nullptr;
}

// Only notes names; Bind does the binding after the round trip. The first global of each kind
// wins, and 0 means none was announced.
void ForeignToplevelClient::OnGlobal(wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && managerName_ == 0) {
        managerName_ = name;
        managerVersion_ = version;
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && seatName_ == 0) {
        seatName_ = name;
    }
}

void ForeignToplevelClient::OnToplevel(zwlr_foreign_toplevel_handle_v1* handle) {
    const std::uint32_t id = nextId_++;
    auto* data = new HandleData{this, id};
    // The listener has to be attached within this callback, before the handle's own events are
    // dispatched, or its first title and state would be lost.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &ForeignToplevelEvents::kHandle, data);
    handles_.emplace(id, handle);
    list_.Opened(id);
}

void ForeignToplevelClient::OnClosed(std::uint32_t id) {
    list_.Closed(id);
    auto it = handles_.find(id);
    if (it == handles_.end()) return;
    // The user data must be fetched while the proxy still exists.
    delete static_cast<HandleData*>(zwlr_foreign_toplevel_handle_v1_get_user_data(it->second));
    zwlr_foreign_toplevel_handle_v1_destroy(it->second);
    handles_.erase(it);
}

void ForeignToplevelClient::OnFinished() {
    zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    // Null keeps Disconnected from destroying the manager a second time. The handles stay until
    // then; clearing connected_ below ends the loop in Run.
    manager_ = nullptr;
    // Whoever sees the client no longer connected finds the list empty.
    list_.Clear();
    connected_ = false;
}

// One turn of the loop: events read and dispatched, or a wake-up. False when
// the connection broke.
bool ForeignToplevelClient::Pump(int timeoutMs) {
    // Preparing a read fails while events are still queued, so they are dispatched first. Once it
    // succeeds, each path must either read the events or cancel the read.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    // EAGAIN only means that the socket is full; the unsent rest stays in the display's buffer for
    // a later flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return false;
    }
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = poll(fds, 2, timeoutMs);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        // Reached on a bare wake-up, a timeout or an interrupted poll. The revents then hold no
        // display event, and the turn still counts as a success.
        wl_display_cancel_read(display_);
    }
    if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // Reading resets the counter to 0; otherwise poll would return at once on every turn.
        // Several Sends may share one wake-up, since SendQueued takes the whole queue.
        [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

void ForeignToplevelClient::SendQueued() {
    std::deque<std::pair<std::uint32_t, Request>> requests;
    {
        std::lock_guard lock(mu_);
        // Swapping keeps the lock short, so Send does not wait for protocol calls. A request
        // queued after the swap comes with its own wake-up and goes out in the next turn.
        requests.swap(requests_);
    }
    for (const auto& [id, request] : requests) {
        auto it = handles_.find(id);
        if (it == handles_.end()) continue;  // closed meanwhile
        if (request == Request::Activate) {
            if (seat_ != nullptr) zwlr_foreign_toplevel_handle_v1_activate(it->second, seat_);
        } else {
            zwlr_foreign_toplevel_handle_v1_close(it->second);
        }
    }
    wl_display_flush(display_);
}

// The end of the thread: the proxies go, the list empties.
void ForeignToplevelClient::Disconnected() {
    // Emptied before connected_ falls, the same order as in OnFinished.
    list_.Clear();
    connected_ = false;
    for (auto& [id, handle] : handles_) {
        delete static_cast<HandleData*>(zwlr_foreign_toplevel_handle_v1_get_user_data(handle));
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    handles_.clear();
    // Each proxy is checked because this also runs after a Bind that failed halfway, or after
    // OnFinished took the manager away.
    if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    manager_ = nullptr;
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    seat_ = nullptr;
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    registry_ = nullptr;
    list_.Clear();  // anything a late event added
    wl_display_flush(display_);
}

}  // namespace pm::sys
