// Reads the application windows from the X server (EWMH) and asks the
// window manager to activate or close them. One connection, opened when
// first needed and opened again when it broke; a failed connect is retried
// after a pause so that a desktop without X costs nothing per refresh.
#include "x11_desktop.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "window_filter.h"

namespace pm::sys {

struct X11Desktop::Atoms {
    xcb_ewmh_connection_t ewmh{};
    xcb_atom_t timestamp = XCB_NONE;     // a property of our own, touched to learn the server time
    xcb_atom_t compoundText = XCB_NONE;  // the type of an older client's WM_NAME
};

namespace {

constexpr auto kRetryPause = std::chrono::seconds(5);
constexpr int kServerTimeWaitMs = 500;
constexpr std::uint32_t kTextLongs = 64;  // enough of a title to cut it at 63 bytes

// Frees an xcb reply when it goes out of scope.
template <typename T>
struct Reply {
    T* p = nullptr;
    Reply() = default;
    explicit Reply(T* reply) : p(reply) {}
    Reply(Reply&& o) noexcept : p(o.p) { o.p = nullptr; }
    Reply& operator=(Reply&& o) noexcept {
        std::swap(p, o.p);
        return *this;
    }
    ~Reply() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

Reply<xcb_get_property_reply_t> PropertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error);  // the window is gone: no reply
    return reply;
}

std::string_view PropertyText(const Reply<xcb_get_property_reply_t>& r) {
    if (!r || r->format != 8) return {};
    return std::string_view(static_cast<const char*>(xcb_get_property_value(r.p)),
                            static_cast<std::size_t>(xcb_get_property_value_length(r.p)));
}

bool PropertyHasAtom(const Reply<xcb_get_property_reply_t>& r, xcb_atom_t atom) {
    if (!r || r->format != 32 || r->type != XCB_ATOM_ATOM) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.p));
    return std::find(atoms, atoms + r->value_len, atom) != atoms + r->value_len;
}

// Asks the X server which process made the window's client (X-Resource).
xcb_res_query_client_ids_cookie_t AskResourcePid(xcb_connection_t* c, std::uint32_t window) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

// The answer to AskResourcePid; 0 when the server does not know the
// process (a client over the network) or the window is gone.
std::uint32_t ResourcePidReply(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, &error));
    std::free(error);
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.p); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

}  // namespace

X11Desktop::X11Desktop() = default;

X11Desktop::~X11Desktop() {
    std::lock_guard lock(mu_);
    DisconnectLocked();
}

void X11Desktop::DisconnectLocked() {
    if (atoms_) xcb_ewmh_connection_wipe(&atoms_->ewmh);
    atoms_.reset();
    if (conn_ != nullptr) xcb_disconnect(conn_);
    conn_ = nullptr;
}

bool X11Desktop::ConnectLocked() {
    if (conn_ != nullptr && xcb_connection_has_error(conn_) == 0) return true;
    DisconnectLocked();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    auto now = std::chrono::steady_clock::now();
    if (now < retryAfter_) return false;

    int screen = 0;
    conn_ = xcb_connect(nullptr, &screen);
    auto atoms = std::make_unique<Atoms>();
    bool ok = xcb_connection_has_error(conn_) == 0;
    if (ok) {
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn_, &atoms->ewmh);
        static constexpr char kTimestamp[] = "_TASKWART_TIMESTAMP";
        auto timeCookie = xcb_intern_atom(conn_, 0, sizeof kTimestamp - 1, kTimestamp);
        static constexpr char kCompoundText[] = "COMPOUND_TEXT";
        auto compoundCookie = xcb_intern_atom(conn_, 0, sizeof kCompoundText - 1, kCompoundText);
        // The replies function frees the cookies and, when it fails, the rest.
        bool ewmhOk = cookies != nullptr && xcb_ewmh_init_atoms_replies(&atoms->ewmh, cookies, nullptr) != 0;
        Reply<xcb_intern_atom_reply_t> time(xcb_intern_atom_reply(conn_, timeCookie, nullptr));
        if (time) atoms->timestamp = time->atom;
        Reply<xcb_intern_atom_reply_t> compound(xcb_intern_atom_reply(conn_, compoundCookie, nullptr));
        if (compound) atoms->compoundText = compound->atom;
        ok = ewmhOk && time && screen >= 0 && screen < atoms->ewmh.nb_screens;
        if (!ok && ewmhOk) xcb_ewmh_connection_wipe(&atoms->ewmh);
    }
    if (!ok) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
        retryAfter_ = now + kRetryPause;
        return false;
    }
    atoms_ = std::move(atoms);
    screen_ = screen;
    root_ = atoms_->ewmh.screens[screen]->root;

    // An unmapped window of ours whose property changes carry the server time.
    timeWindow_ = xcb_generate_id(conn_);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, timeWindow_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);

    haveRes_ = false;
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(conn_, &xcb_res_id);
    if (res != nullptr && res->present) {
        Reply<xcb_res_query_version_reply_t> version(
            xcb_res_query_version_reply(conn_, xcb_res_query_version(conn_, 1, 2), nullptr));
        haveRes_ = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    }
    // The server names a client's process as its own PID namespace sees it.
    // Only where that is ours (it names us by our id) are its answers
    // process ids of our list.
    ownersComparable_ =
        haveRes_ && ResourcePidReply(conn_, AskResourcePid(conn_, timeWindow_)) == static_cast<std::uint32_t>(getpid());
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    host_ = host;
    return true;
}

namespace {

// The properties the switch list needs of one window, asked for all
// windows before the first answer is read: one round trip.
struct PropertyCookies {
    xcb_window_t window;
    xcb_get_property_cookie_t netName, name, pid, machine, type, state;
    std::optional<xcb_res_query_client_ids_cookie_t> owner;  // with X-Resource
};

PropertyCookies AskProperties(xcb_connection_t* c, xcb_ewmh_connection_t* ewmh, xcb_window_t w, bool askOwner) {
    return {w,
            xcb_get_property(c, 0, w, ewmh->_NET_WM_NAME, ewmh->UTF8_STRING, 0, kTextLongs),
            xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTextLongs),
            xcb_get_property(c, 0, w, ewmh->_NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 0, kTextLongs),
            xcb_get_property(c, 0, w, ewmh->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 32),
            xcb_get_property(c, 0, w, ewmh->_NET_WM_STATE, XCB_ATOM_ATOM, 0, 32),
            askOwner ? std::optional(AskResourcePid(c, w)) : std::nullopt};
}

// The answers to AskProperties; the texts point into them.
struct PropertyReplies {
    Reply<xcb_get_property_reply_t> netName, name, pid, machine, type, state;
    std::uint32_t owner;  // X-Resource's answer, 0 for none

    PropertyReplies(xcb_connection_t* c, const PropertyCookies& q)
        : netName(PropertyReply(c, q.netName)),
          name(PropertyReply(c, q.name)),
          pid(PropertyReply(c, q.pid)),
          machine(PropertyReply(c, q.machine)),
          type(PropertyReply(c, q.type)),
          state(PropertyReply(c, q.state)),
          owner(q.owner ? ResourcePidReply(c, *q.owner) : 0) {}

    WindowProperties Properties(xcb_window_t window, xcb_ewmh_connection_t* ewmh, xcb_atom_t compoundText) const {
        WindowProperties p;
        p.window = window;
        p.netName = PropertyText(netName);
        p.name = PropertyText(name);
        p.nameIsLatin1 = name && name->type == XCB_ATOM_STRING;
        p.nameIsCompoundText = name && compoundText != XCB_NONE && name->type == compoundText;
        if (pid && pid->format == 32 && pid->value_len >= 1)
            p.netPid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.p));
        p.machine = PropertyText(machine);
        p.desktopOrDock = PropertyHasAtom(type, ewmh->_NET_WM_WINDOW_TYPE_DESKTOP) ||
                          PropertyHasAtom(type, ewmh->_NET_WM_WINDOW_TYPE_DOCK);
        p.skipTaskbar = PropertyHasAtom(state, ewmh->_NET_WM_STATE_SKIP_TASKBAR);
        return p;
    }
};

}  // namespace

bool X11Desktop::Windows(const std::vector<std::uint64_t>& ownWindows, std::vector<DesktopWindow>* out) {
    out->clear();
    std::lock_guard lock(mu_);
    if (!ConnectLocked()) return false;
    xcb_ewmh_connection_t* ewmh = &atoms_->ewmh;

    xcb_ewmh_get_windows_reply_t list{};
    if (!xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, screen_), &list, nullptr)) {
        // No window manager that keeps the list, or the server went away.
        return xcb_connection_has_error(conn_) == 0;
    }
    std::vector<PropertyCookies> asked;
    asked.reserve(list.windows_len);
    // The owner of every window is asked along with its properties: the
    // answers come in the same round trip.
    for (std::uint32_t i = 0; i < list.windows_len; ++i)
        asked.push_back(AskProperties(conn_, ewmh, list.windows[i], ownersComparable_));
    xcb_ewmh_get_windows_reply_wipe(&list);

    ListingContext context;
    context.host = host_;
    context.ownWindows = &ownWindows;
    std::uint32_t owner = 0;  // of the window being looked at
    context.resourcePid = [&owner](std::uint32_t) { return owner; };
    for (const PropertyCookies& q : asked) {
        PropertyReplies replies(conn_, q);
        if (!replies.name) continue;  // the window is gone (an existing one always answers)
        owner = replies.owner;
        if (auto entry = ListedWindow(replies.Properties(q.window, ewmh, atoms_->compoundText), context))
            out->push_back(std::move(*entry));
    }
    if (xcb_connection_has_error(conn_) != 0) {
        DisconnectLocked();
        out->clear();
        return false;
    }
    return true;
}

// A real server timestamp, so that the window manager's focus-stealing
// rules see a current request: append nothing to a property of our own
// window and take the time of the PropertyNotify. XCB_CURRENT_TIME when the
// event does not come in time.
std::uint32_t X11Desktop::ServerTimeLocked() {
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, timeWindow_, atoms_->timestamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(conn_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerTimeWaitMs);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
            std::uint32_t time = XCB_CURRENT_TIME;
            bool found = false;
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                found = notify->window == timeWindow_ && notify->atom == atoms_->timestamp;
                time = notify->time;
            }
            std::free(event);
            if (found) return time;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(conn_) != 0) return XCB_CURRENT_TIME;
        pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

bool X11Desktop::Activate(std::uint32_t window) {
    std::lock_guard lock(mu_);
    if (!ConnectLocked()) return false;
    std::uint32_t time = ServerTimeLocked();
    xcb_ewmh_request_change_active_window(&atoms_->ewmh, screen_, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, time,
                                          XCB_NONE);
    return xcb_flush(conn_) > 0;
}

bool X11Desktop::Close(std::uint32_t window) {
    std::lock_guard lock(mu_);
    if (!ConnectLocked()) return false;
    std::uint32_t time = ServerTimeLocked();
    xcb_ewmh_request_close_window(&atoms_->ewmh, screen_, window, time, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    return xcb_flush(conn_) > 0;
}

}  // namespace pm::sys
