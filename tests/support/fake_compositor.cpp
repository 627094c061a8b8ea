// The fake compositor's server side, on libwayland-server. Everything that
// touches the display runs on its thread; the test's calls are handed over
// as tasks and waited for.
#include "support/fake_compositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"

namespace {

// Lives on the display's thread. A handle enters the list in Announce and leaves it in
// ForgetHandle, so the list holds no destroyed resource.
struct Toplevel {
    std::uint32_t id = 0;
    std::string title, appId;
    bool activated = false;
    std::vector<wl_resource*> handles;  // one per bound manager
};

}  // namespace

// Shared by the test's thread and the display's thread. The mutex guards tasks, requests, unserved
// and the done flag of Sync; managers, toplevels and nextId need no lock because they are reached
// through tasks or libwayland callbacks.
struct FakeCompositor::State {
    Options options;
    wl_display* display = nullptr;
    int wakeFd = -1;
    // Set by a task on the display's thread, the same thread that tests it in Run, so a plain bool
    // is enough.
    bool stop = false;
    std::thread thread;

    mutable std::mutex mu;  // tasks, requests
    mutable std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    std::vector<Request> requests;
    // Held open until the destructor, so such a client sees a silent peer and not a closed
    // connection.
    std::vector<int> unserved;  // server ends of connections nobody serves

    // The display's thread only.
    std::vector<wl_resource*> managers;
    std::vector<Toplevel> toplevels;
    std::uint32_t nextId = 1;

    // Flushes before each wait, since the dispatch blocks without a timeout and queued events
    // would stay in their buffers. For the same reason stop is noticed only after something wakes
    // the loop.
    void Run() {
        wl_event_loop* loop = wl_display_get_event_loop(display);
        wl_event_source* wake = wl_event_loop_add_fd(loop, wakeFd, WL_EVENT_READABLE, &State::OnWake, this);
        while (!stop) {
            wl_display_flush_clients(display);
            wl_event_loop_dispatch(loop, -1);
        }
        wl_event_source_remove(wake);
    }
    // One read resets the eventfd's counter, so several writes can end in a single wake. The queue
    // is therefore emptied completely; taking one task per wake could leave a caller of Sync
    // waiting.
    static int OnWake(int fd, std::uint32_t, void* data) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
        auto* s = static_cast<State*>(data);
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(s->mu);
                if (s->tasks.empty()) break;
                task = std::move(s->tasks.front());
                s->tasks.pop_front();
            }
            // Runs without the lock, because the task takes mu itself at its end and std::mutex is
            // not recursive.
            task();
        }
        return 0;
    }
    // Runs fn on the display's thread and waits for it.
    void Sync(std::function<void()> fn) {
        // Lives on the caller's stack, as does fn. The task may hold references to both because
        // Sync does not return before done is set, and the task touches neither afterwards.
        bool done = false;
        {
            std::lock_guard lock(mu);
            tasks.push_back([&] {
                fn();
                wl_display_flush_clients(display);
                std::lock_guard inner(mu);
                done = true;
                cv.notify_all();
            });
        }
        // The task is queued before the wake, so the wake finds it. Sync must not be called on the
        // display's thread: it would wait for a task that only this thread can run.
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return done; });
    }
    // Called from request handlers on the display's thread. Sync and WaitForRequests wait on the
    // same condition variable, so notify_all is needed to reach the right one.
    void Record(std::uint32_t id, const char* what) {
        std::lock_guard lock(mu);
        requests.push_back({id, what});
        cv.notify_all();
    }

    // The pointer goes into the vector and holds only until a toplevel is added or erased. Null
    // for an id that is unknown or already closed.
    Toplevel* Find(std::uint32_t id) {
        auto it = std::find_if(toplevels.begin(), toplevels.end(), [id](const Toplevel& t) { return t.id == id; });
        return it == toplevels.end() ? nullptr : &*it;
    }

    // ---- the handle's requests ----
    static void Noop(wl_client*, wl_resource*) {}
    static void Activate(wl_client*, wl_resource* r, wl_resource* seat);
    static void CloseRequest(wl_client*, wl_resource* r);
    static void SetRectangle(wl_client*, wl_resource*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
    static void Destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }
    static void SetFullscreen(wl_client*, wl_resource*, wl_resource*) {}

    // Sends the full description of a toplevel to one handle. Without done the client has the
    // values but not the end of the group, which a test uses to check that it waits.
    void SendAll(Toplevel& t, wl_resource* handle, bool done) {
        zwlr_foreign_toplevel_handle_v1_send_title(handle, t.title.c_str());
        zwlr_foreign_toplevel_handle_v1_send_app_id(handle, t.appId.c_str());
        SendState(t, handle);
        if (done) zwlr_foreign_toplevel_handle_v1_send_done(handle);
    }
    // The state is a list of flags: an activated toplevel sends one 32-bit entry, any other an
    // empty array. The event has its own copy by the time the array is released.
    static void SendState(const Toplevel& t, wl_resource* handle) {
        wl_array states;
        wl_array_init(&states);
        if (t.activated) {
            auto* s = static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t)));
            *s = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        }
        zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
        wl_array_release(&states);
    }
    void Announce(Toplevel& t, wl_resource* manager, bool done);
    static void BindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
    static void BindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
};

namespace {

// A handle's resource knows its compositor and its toplevel.
struct HandleState {
    // Made in Announce and freed in ForgetHandle, so it lives as long as its resource. The id
    // becomes 0 once the toplevel is closed; real ids start at 1, so 0 finds nothing.
    FakeCompositor::State* state;
    std::uint32_t id;
};

HandleState* HandleOf(wl_resource* r) { return static_cast<HandleState*>(wl_resource_get_user_data(r)); }

// Destroy callback of the handle, run for the client's own destroy request as well as when the
// client goes away. After Close the lookup finds no toplevel and only the HandleState is freed.
void ForgetHandle(wl_resource* r) {
    HandleState* h = HandleOf(r);
    if (Toplevel* t = h->state->Find(h->id)) {
        t->handles.erase(std::remove(t->handles.begin(), t->handles.end(), r), t->handles.end());
    }
    delete h;
}

void ForgetManager(wl_resource* r) {
    auto* s = static_cast<FakeCompositor::State*>(wl_resource_get_user_data(r));
    s->managers.erase(std::remove(s->managers.begin(), s->managers.end(), r), s->managers.end());
}

// The finished event has to go out first, as the resource is gone afterwards. Handles already
// announced stay alive.
void Stop(wl_client*, wl_resource* r) {
    zwlr_foreign_toplevel_manager_v1_send_finished(r);
    wl_resource_destroy(r);
}

const struct zwlr_foreign_toplevel_manager_v1_interface kManagerImpl = {Stop};

void SeatNoop(wl_client*, wl_resource*, std::uint32_t) {}
void SeatRelease(wl_client*, wl_resource* r) { wl_resource_destroy(r); }
const struct wl_seat_interface kSeatImpl = {SeatNoop, SeatNoop, SeatNoop, SeatRelease};

}  // namespace

// Only records: the toplevel's state stays as it was and no event is sent, so a test that wants
// the effect calls SetActivated. A request on a closed toplevel's handle is recorded with id 0.
void FakeCompositor::State::Activate(wl_client*, wl_resource* r, wl_resource* seat) {
    if (seat != nullptr) HandleOf(r)->state->Record(HandleOf(r)->id, "activate");
}
// The toplevel stays in the list until the test calls Close, as a program may refuse to end.
void FakeCompositor::State::CloseRequest(wl_client*, wl_resource* r) {
    HandleOf(r)->state->Record(HandleOf(r)->id, "close");
}

namespace {
// The entries are matched to the protocol's requests by position, so their order must not change.
const struct zwlr_foreign_toplevel_handle_v1_interface kHandleImpl = {
    FakeCompositor::State::Noop,         FakeCompositor::State::Noop,     FakeCompositor::State::Noop,
    FakeCompositor::State::Noop,         FakeCompositor::State::Activate, FakeCompositor::State::CloseRequest,
    FakeCompositor::State::SetRectangle, FakeCompositor::State::Destroy,  FakeCompositor::State::SetFullscreen,
    FakeCompositor::State::Noop};
}  // namespace

// The new handle's id is chosen by the server (the 0). The toplevel event must precede the
// details, since it is what makes the handle known to the client.
void FakeCompositor::State::Announce(Toplevel& t, wl_resource* manager, bool done) {
    wl_resource* handle =
        wl_resource_create(wl_resource_get_client(manager), &zwlr_foreign_toplevel_handle_v1_interface,
                           wl_resource_get_version(manager), 0);
    wl_resource_set_implementation(handle, &kHandleImpl, new HandleState{this, t.id}, ForgetHandle);
    t.handles.push_back(handle);
    zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
    SendAll(t, handle, done);
}

// A client that binds late gets all present toplevels at once, each group closed, even for one
// that was added with done false.
void FakeCompositor::State::BindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* s = static_cast<State*>(data);
    wl_resource* manager =
        wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kManagerImpl, s, ForgetManager);
    s->managers.push_back(manager);
    for (Toplevel& t : s->toplevels) s->Announce(t, manager, true);
}

void FakeCompositor::State::BindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, &kSeatImpl, nullptr, nullptr);
}

// The globals are created before the thread starts, while nothing else can use the display. From
// then on the test's side reaches it through Sync until the thread is joined.
FakeCompositor::FakeCompositor(Options options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    s.display = wl_display_create();
    s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (options.offerManager)
        wl_global_create(s.display, &zwlr_foreign_toplevel_manager_v1_interface, static_cast<int>(options.version), &s,
                         State::BindManager);
    if (options.offerSeat) wl_global_create(s.display, &wl_seat_interface, 1, &s, State::BindSeat);
    s.thread = std::thread([&s] { s.Run(); });
}

// The task both wakes the loop and ends it. After the join this thread may touch the display.
// Clients are destroyed while State still exists, because the destroy callbacks use its lists.
FakeCompositor::~FakeCompositor() {
    State& s = *state_;
    s.Sync([&s] { s.stop = true; });
    s.thread.join();
    wl_display_destroy_clients(s.display);
    wl_display_destroy(s.display);
    close(s.wakeFd);
    for (int fd : s.unserved) close(fd);
}

// The returned end belongs to the caller, -1 means no socket pair. The other end goes to
// libwayland or, when nobody is to answer, into unserved.
int FakeCompositor::ConnectClient() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    State& s = *state_;
    if (!s.options.answer) {
        std::lock_guard lock(s.mu);
        s.unserved.push_back(fds[0]);
        return fds[1];
    }
    s.Sync([&] { wl_client_create(s.display, fds[0]); });
    return fds[1];
}

// Ids count up from 1 and are not reused, so the id of a closed toplevel does not come to mean
// another one.
std::uint32_t FakeCompositor::Add(const std::string& title, const std::string& appId, bool done) {
    State& s = *state_;
    std::uint32_t id = 0;
    s.Sync([&] {
        Toplevel t;
        t.id = id = s.nextId++;
        t.title = title;
        t.appId = appId;
        s.toplevels.push_back(std::move(t));
        // Announces the element in the vector, not the moved-from local, because Announce stores
        // the handles in it.
        for (wl_resource* m : s.managers) s.Announce(s.toplevels.back(), m, done);
    });
    return id;
}

// The title is kept as well as sent, so a manager bound later gets the new one. An unknown id is
// ignored.
void FakeCompositor::SetTitle(std::uint32_t id, const std::string& title, bool done) {
    State& s = *state_;
    s.Sync([&] {
        Toplevel* t = s.Find(id);
        if (t == nullptr) return;
        t->title = title;
        for (wl_resource* h : t->handles) {
            zwlr_foreign_toplevel_handle_v1_send_title(h, title.c_str());
            if (done) zwlr_foreign_toplevel_handle_v1_send_done(h);
        }
    });
}

void FakeCompositor::SetAppId(std::uint32_t id, const std::string& appId, bool done) {
    State& s = *state_;
    s.Sync([&] {
        Toplevel* t = s.Find(id);
        if (t == nullptr) return;
        t->appId = appId;
        for (wl_resource* h : t->handles) {
            zwlr_foreign_toplevel_handle_v1_send_app_id(h, appId.c_str());
            if (done) zwlr_foreign_toplevel_handle_v1_send_done(h);
        }
    });
}

// Changes this toplevel alone. Moving the activation from one to another takes two calls, one with
// false and one with true.
void FakeCompositor::SetActivated(std::uint32_t id, bool activated, bool done) {
    State& s = *state_;
    s.Sync([&] {
        Toplevel* t = s.Find(id);
        if (t == nullptr) return;
        t->activated = activated;
        for (wl_resource* h : t->handles) {
            State::SendState(*t, h);
            if (done) zwlr_foreign_toplevel_handle_v1_send_done(h);
        }
    });
}

void FakeCompositor::Done(std::uint32_t id) {
    State& s = *state_;
    s.Sync([&] {
        if (Toplevel* t = s.Find(id))
            for (wl_resource* h : t->handles) zwlr_foreign_toplevel_handle_v1_send_done(h);
    });
}

// The handles are left for the client to destroy. Their ids are cleared before the erase, so that
// the later ForgetHandle does not look for a toplevel that is gone.
void FakeCompositor::Close(std::uint32_t id) {
    State& s = *state_;
    s.Sync([&] {
        auto it = std::find_if(s.toplevels.begin(), s.toplevels.end(), [id](const Toplevel& t) { return t.id == id; });
        if (it == s.toplevels.end()) return;
        for (wl_resource* h : it->handles) {
            zwlr_foreign_toplevel_handle_v1_send_closed(h);
            HandleOf(h)->id = 0;  // the client's destroy may come later
        }
        s.toplevels.erase(it);
    });
}

void FakeCompositor::Finish() {
    State& s = *state_;
    s.Sync([&] {
        // A copy, because destroying a manager runs ForgetManager, which erases it from the list.
        // Looping over the original would use invalid iterators.
        std::vector<wl_resource*> managers = s.managers;
        for (wl_resource* m : managers) {
            zwlr_foreign_toplevel_manager_v1_send_finished(m);
            wl_resource_destroy(m);
        }
    });
}

// The destroy callbacks empty the lists of managers and handles, but the toplevels remain and are
// announced to the next client that binds.
void FakeCompositor::DropClients() {
    State& s = *state_;
    s.Sync([&] { wl_display_destroy_clients(s.display); });
}

std::vector<FakeCompositor::Request> FakeCompositor::Requests() const {
    std::lock_guard lock(state_->mu);
    return state_->requests;
}

// Counts all requests since the start, as none are removed: after one has come, waiting for the
// next takes n = 2. False when the time runs out first.
bool FakeCompositor::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_for(lock, timeout, [&] { return state_->requests.size() >= n; });
}
