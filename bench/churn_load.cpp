// Load for the running-program benchmark: starts RATE processes a second,
// each living a random 0.2 to 3 seconds, and reaps them; or, with "sleep",
// starts N processes that sleep until killed. Runs until killed. Written
// in C++ so that the load itself costs little CPU (a scripting language's
// fork costs more than the program under test).
//
//   churn_load RATE
//   churn_load sleep N
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string_view>
#include <thread>

namespace {

[[noreturn]] void Sleepers(long n) {
    for (long i = 0; i < n; ++i) {
        if (fork() == 0) {
            for (;;) pause();
        }
    }
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "sleep") Sleepers(std::atol(argv[2]));
    const long rate = argc > 1 ? std::atol(argv[1]) : 1000;
    std::mt19937 rnd(7);
    std::uniform_int_distribution<long> lifeMs(200, 3000);
    const auto start = std::chrono::steady_clock::now();
    long started = 0;
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto due = static_cast<long>(elapsed * static_cast<double>(rate));
        for (; started < due; ++started) {
            const long ms = lifeMs(rnd);
            const pid_t pid = fork();
            if (pid == 0) {
                timespec t{ms / 1000, (ms % 1000) * 1000000};
                nanosleep(&t, nullptr);
                _exit(0);
            }
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
