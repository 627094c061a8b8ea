// Finding a display Qt can use before Qt looks for one itself: Qt ends the
// process when its platform plugin cannot start.
#include "display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>
#include <QStringList>
#include <cstdlib>
#include <cstring>

namespace pmqt {

namespace {

// An unset variable and an empty one both come back as an empty string, so the checks below treat
// them alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Whether a platform plugin for `name` is installed where Qt looks.
bool PluginInstalled(const std::string& name) {
    QStringList dirs;
    for (const QString& d : QString::fromLocal8Bit(Env("QT_PLUGIN_PATH").c_str()).split(':', Qt::SkipEmptyParts)) {
        dirs << d + "/platforms";
    }
    // This variable names the directory of the platform plugins itself, so no "/platforms" is
    // appended as it is for the other two places.
    const std::string direct = Env("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!direct.empty()) {
        dirs << QString::fromLocal8Bit(direct.c_str());
    }
    dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    // The name is matched as a prefix: "xcb" looks for libqxcb*.so, and "wayland" also finds
    // plugins with a suffix, such as libqwayland-egl.so.
    const QString prefix = "libq" + QString::fromStdString(name);
    for (const QString& d : dirs) {
        if (!QDir(d).entryList({prefix + "*.so"}, QDir::Files).isEmpty()) {
            return true;
        }
    }
    return false;
}

// Connects to the X server named by DISPLAY, as the xcb plugin would.
bool XServerReachable(std::string* why) {
    if (Env("DISPLAY").empty()) {
        *why = "DISPLAY ist nicht gesetzt";
        return false;
    }
    // The library is opened at run time and its functions are looked up by name. If it does not
    // load, each lookup gives null, and that becomes a reason for the user.
    QLibrary xcb("xcb", 1);
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(xcb.resolve("xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(xcb.resolve("xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(xcb.resolve("xcb_disconnect"));
    if (!connect || !hasError || !disconnect) {
        *why = "die X-Client-Bibliothek (libxcb) lässt sich nicht laden";
        return false;
    }
    void* conn = connect(nullptr, nullptr);
    // xcb_connect reports a failure through a connection object in an error state, not through
    // null, so the error check decides. The object has to be released in both cases, hence the
    // disconnect before the result is used.
    const bool ok = conn && hasError(conn) == 0;
    if (conn) {
        disconnect(conn);
    }
    if (!ok) {
        *why = "keine Verbindung zum X-Display " + Env("DISPLAY");
    }
    return ok;
}

bool WaylandReachable(std::string* why) {
    const std::string display = Env("WAYLAND_DISPLAY");
    if (display.empty()) {
        *why = "WAYLAND_DISPLAY ist nicht gesetzt";
        return false;
    }
    std::string path = display;
    // A relative name lies under the runtime directory: "wayland-0" with /run/user/1000 gives
    // /run/user/1000/wayland-0. An absolute path is taken as it stands and needs no
    // XDG_RUNTIME_DIR.
    if (display[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            *why = "XDG_RUNTIME_DIR ist für das Wayland-Display nicht gesetzt";
            return false;
        }
        path = runtime + "/" + display;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison keeps room for the closing zero byte that the copy below includes. With the
    // 108 bytes sun_path has on Linux, the longest path accepted is 107.
    if (path.size() >= sizeof(addr.sun_path)) {
        *why = "der Pfad zum Wayland-Socket ist zu lang";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        *why = "keine Verbindung zum Wayland-Display " + display;
    } else if (!PluginInstalled("wayland")) {
        *why = "das Wayland-Plattform-Plugin von Qt ist nicht installiert";
        return false;
    }
    return ok;
}

// Whether Qt can start the platform `spec` ("xcb", "offscreen:opts", ...).
bool PlatformUsable(const std::string& spec, std::string* why) {
    // "offscreen:opts" gives "offscreen". Without a colon, find returns npos and substr takes the
    // whole text.
    const std::string name = spec.substr(0, spec.find(':'));
    // A reachable X server is not enough: xcb goes on to the plugin check below. The wayland names
    // return early because WaylandReachable checks for the plugin itself.
    if (name == "xcb" && !XServerReachable(why)) {
        return false;
    }
    if (name.rfind("wayland", 0) == 0) {
        return WaylandReachable(why);
    }
    if (!PluginInstalled(name)) {
        *why = "das Qt-Plattform-Plugin »" + name + "« ist nicht installiert";
        return false;
    }
    return true;
}

}  // namespace

// An explicit request is final: when none of its entries is usable, the answer is no, and DISPLAY
// and WAYLAND_DISPLAY are not tried. The real checks come in through `usable`, so the choice
// itself touches neither the environment nor a server.
PlatformDecision DecidePlatform(const DisplayEnvironment& env, const PlatformCheck& usable) {
    PlatformDecision d;
    const std::string& requested = env.qpaPlatform;
    if (!requested.empty()) {
        // A list ("wayland;xcb") is tried in order, as Qt would.
        std::string reasons;
        std::size_t start = 0;
        // For "wayland;xcb" (11 characters) start goes 0, 8, 12, and 12 ends the loop. Empty
        // entries, as in "a;;b", are passed over without a reason.
        while (start <= requested.size()) {
            std::size_t end = requested.find(';', start);
            if (end == std::string::npos) {
                end = requested.size();
            }
            const std::string spec = requested.substr(start, end - start);
            std::string reason;
            if (!spec.empty() && usable(spec, &reason)) {
                d.ok = true;
                d.platform = spec;
                return d;
            }
            if (!spec.empty()) {
                reasons += (reasons.empty() ? "" : "; ") + reason;
            }
            start = end + 1;
        }
        d.why = "keine Anzeige: QT_QPA_PLATFORM=" + requested + ": " + reasons;
        return d;
    }
    std::string xWhy;
    std::string wWhy;
    if (!env.display.empty() && usable("xcb", &xWhy)) {
        d.ok = true;
        d.platform = "xcb";
        return d;
    }
    if (!env.waylandDisplay.empty() && usable("wayland", &wWhy)) {
        d.ok = true;
        d.platform = "wayland";
        return d;
    }
    if (env.display.empty() && env.waylandDisplay.empty()) {
        d.why = "keine Anzeige: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt";
    } else {
        // A reason stays empty when its variable was unset, since `usable` was not called for it;
        // "; " joins the two only when both were tried.
        d.why = "keine Anzeige: " + (xWhy.empty() ? wWhy : (wWhy.empty() ? xWhy : xWhy + "; " + wWhy));
    }
    return d;
}

// Just one of the two outputs is written: `platform` on success, `why` on failure. The other keeps
// what the caller had in it.
bool ChoosePlatform(std::string* platform, std::string* why) {
    const DisplayEnvironment env{Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY")};
    const PlatformDecision d = DecidePlatform(env, &PlatformUsable);
    if (d.ok) {
        *platform = d.platform;
    } else {
        *why = d.why;
    }
    return d.ok;
}

}  // namespace pmqt
