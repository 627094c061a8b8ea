// Load for the running-program benchmark and the soak: starts RATE
// processes a second, each living a random 0.2 to 3 seconds, and reaps
// them; or, with "sleep", starts N processes that sleep until killed. Runs
// until killed. Written in C++ so that the load itself costs little CPU (a
// scripting language's fork costs more than the program under test).
//
//   churn_load RATE
//   churn_load RATE hostile DIR
//   churn_load sleep N
//
// "hostile" makes the processes awkward to list: they rename themselves
// (prctl and /proc/self/comm) to long, UTF-8, control-character and
// parenthesised names, some run /bin/sleep through links in DIR whose names
// are as awkward, some leave zombies behind for their life, and some run
// many threads. A line per 100 processes started goes to standard output.
//
// Children are reaped between starts, and at most RATE * 4 live at once
// (a life is at most 3 s): on a starved machine the starts that fall due
// while the cap is reached are skipped, not made up later in one burst, so
// the number of processes stays what the rate says instead of growing with
// the machine's load. A line per 100 starts skipped goes to standard output
// as well.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void Sleepers(long n) {
    const pid_t parent = getpid();
    for (long i = 0; i < n; ++i) {
        if (fork() == 0) {
            // Killing this process ends its sleepers too, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
            if (getppid() != parent) _exit(0);
            for (;;) pause();
        }
    }
    for (;;) pause();
}

// Names that have broken process lists: a ')' confuses a naive
// /proc/PID/stat reader, control characters and invalid UTF-8 a naive
// display, a name of exactly 15 bytes the kernel's limit.
constexpr std::array<std::string_view, 12> kHostileNames = {"a) b (c",
                                                            ")",
                                                            "",
                                                            " ",
                                                            "tab\there",
                                                            "nl\nnl",
                                                            "\x1b[31mred\x1b[0m",
                                                            "\xc3\xa4\xc3\xb6\xc3\xbc\xe2\x82\xac\xe6\xbc\xa2",
                                                            "\xff\xfe\xfd invalid",
                                                            "%s%n%x%p",
                                                            "exactly15bytes!",
                                                            "loooooooooooooooooooooooooooooooooooooooong"};

constexpr std::array<std::string_view, 6> kHostileLinks = {
    "sleep with spaces", "sl)eep (x", "\xe6\xbc\xa2\xe5\xad\x97-sleep", "new\nline", "-dash", "\x01\x02\x03"};

void Rename(std::string_view name, bool throughProc) {
    const std::string n(name);
    if (!throughProc) {
        prctl(PR_SET_NAME, n.c_str(), 0, 0, 0);
        return;
    }
    if (FILE* f = std::fopen("/proc/self/comm", "w")) {
        std::fputs(n.c_str(), f);
        std::fclose(f);
    }
}

void Nap(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&t, nullptr);
}

// One hostile process's life of `ms` milliseconds; `kind` picks its trick.
[[noreturn]] void HostileLife(long kind, long ms, const std::string& dir) {
    Rename(kHostileNames[static_cast<std::size_t>(kind) % kHostileNames.size()], kind % 2 == 0);
    if (kind % 10 == 1 && !dir.empty()) {
        const std::string link =
            dir + "/" + std::string(kHostileLinks[static_cast<std::size_t>(kind / 10) % kHostileLinks.size()]);
        const std::string seconds = std::to_string(static_cast<double>(ms) / 1000.0);
        std::string argv0(kHostileNames[static_cast<std::size_t>(kind / 3) % kHostileNames.size()]);
        char* args[] = {argv0.data(), const_cast<char*>(seconds.c_str()), nullptr};
        execv(link.c_str(), args);
    } else if (kind % 20 == 3) {
        // Zombies: children that end at once and are not waited for; when
        // this process ends, the namespace's init inherits and reaps them.
        for (int i = 0; i < 15; ++i) {
            if (fork() == 0) _exit(0);
        }
    } else if (kind % 200 == 7) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 300; ++i) threads.emplace_back([ms] { Nap(ms); });
        Nap(ms / 2);
        Rename(kHostileNames[static_cast<std::size_t>(kind + 1) % kHostileNames.size()], true);
        for (auto& t : threads) t.join();
        _exit(0);
    }
    Nap(ms / 2);
    Rename(kHostileNames[static_cast<std::size_t>(kind + 5) % kHostileNames.size()], kind % 2 != 0);
    Nap(ms - ms / 2);
    _exit(0);
}

void MakeLinks(const std::string& dir) {
    for (auto name : kHostileLinks) {
        const std::string link = dir + "/" + std::string(name);
        unlink(link.c_str());
        if (symlink("/bin/sleep", link.c_str()) != 0) std::perror(link.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "sleep") Sleepers(std::atol(argv[2]));
    const long rate = argc > 1 ? std::atol(argv[1]) : 1000;
    const bool hostile = argc > 2 && std::string_view(argv[2]) == "hostile";
    const std::string dir = hostile && argc > 3 ? argv[3] : "";
    if (!dir.empty()) MakeLinks(dir);
    std::mt19937 rnd(7);
    std::uniform_int_distribution<long> lifeMs(200, 3000);
    const long cap = rate * 4;
    long live = 0;
    long forked = 0;
    long skipped = 0;
    auto reap = [&live] {
        while (waitpid(-1, nullptr, WNOHANG) > 0) --live;
    };
    const auto start = std::chrono::steady_clock::now();
    long started = 0;
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto due = static_cast<long>(elapsed * static_cast<double>(rate));
        for (; started < due; ++started) {
            reap();
            if (live >= cap) {
                for (; started < due; ++started) {
                    if (hostile && ++skipped % 100 == 0) std::printf("skipped %ld\n", skipped);
                }
                std::fflush(stdout);
                break;
            }
            const long ms = lifeMs(rnd);
            const long kind = static_cast<long>(rnd() % 1000);
            const pid_t pid = fork();
            if (pid == 0) {
                if (hostile) HostileLife(kind, ms, dir);
                Nap(ms);
                _exit(0);
            }
            if (pid > 0) ++live;
            if (hostile && ++forked % 100 == 0) {
                std::printf("started %ld\n", forked);
                std::fflush(stdout);
            }
        }
        reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
