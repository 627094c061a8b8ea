// Signals turned into the end of the session. The handler only writes the
// signal's number into a pipe (async-signal-safe); a watcher thread reads it
// and ends the session with ordinary platform calls.
#include "sys/session_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "pm/driver.h"

namespace pm::sys {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipeWrite = -1;

void OnSignal(int signo) {
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    // Non-blocking: a full pipe already holds a request to end.
    [[maybe_unused]] ssize_t n = write(g_pipeWrite, &byte, 1);
    errno = saved;
}

void Watch(int pipeRead) {
    char byte = 0;
    for (;;) {
        ssize_t n = read(pipeRead, &byte, 1);
        if (n == 1) {
            EndSession();
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace

bool EndSessionOnSignals() {
    if (g_pipeWrite >= 0) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_pipeWrite = fds[1];
    std::thread(Watch, fds[0]).detach();

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // The first signal asks for the normal shutdown; the handler then falls
    // back to the default action, so a second one ends a hanging program.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signo : kSignals) sigaction(signo, &sa, nullptr);
    return true;
}

}  // namespace pm::sys
