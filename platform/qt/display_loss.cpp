/*
 * Holds the X connection in one atomic pointer and tests it for an error at two points: when
 * EndIfDisplayLost is called, and in AtExit, once the process is already exiting. Both lead to
 * EndForLostDisplay, which saves, prints the message and exits with status 1. A null pointer means
 * that nothing is watched.
 */
#include "display_loss.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "pm/session.h"

namespace pmqt {
namespace {

std::atomic<xcb_connection_t*> g_connection{nullptr};

bool Lost() {
    xcb_connection_t* conn = g_connection.load();
    return conn && xcb_connection_has_error(conn) != 0;
}

[[noreturn]] void EndForLostDisplay() {
    // Cleared first, so that an AtExit still run by the exit below finds Lost() false and does not
    // save again.
    g_connection.store(nullptr);
    const bool saved = pm::SaveForEnd() == pm::EndSave::Saved;
    std::fprintf(stderr, "%s: Die Verbindung zum X-Server ist abgebrochen.%s\n", program_invocation_short_name,
                 saved ? " Die Einstellungen sind gesichert." : "");
    std::fflush(stderr);
    // Nothing more can be shown; the rest of the exit would only tear down
    // what was shown on the lost display.
    pm::ExitAfterSaving(1);
}

void AtExit() {
    if (Lost()) EndForLostDisplay();
}

}  // namespace

void WatchForDisplayLoss() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    g_connection.store(x11 ? x11->connection() : nullptr);
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(AtExit); });
}

void StopWatchingDisplay() { g_connection.store(nullptr); }

void EndIfDisplayLost() {
    if (Lost()) EndForLostDisplay();
}

}  // namespace pmqt
