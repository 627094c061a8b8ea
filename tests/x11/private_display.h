// An X server of the test's own (Xvfb), which the test may stop, resume or
// kill, and the built program run on it as a separate process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace x11test {

using Clock = std::chrono::steady_clock;

// Polls `done` every few milliseconds until it holds or `limit` passed.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

inline bool HasProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Forks and runs `argv` with `env` (NAME=value) in place of those
// variables; its standard error goes to `errPath` when given; `keepFd`
// stays open in the child. Everything is made before the fork.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& errPath = {}, int keepFd = -1) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> names;
    for (const std::string& e : env) names.push_back(e.substr(0, e.find('=') + 1));
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& n : names) replaced = replaced || std::strncmp(*e, n.c_str(), n.size()) == 0;
        if (!replaced) envp.push_back(*e);
    }
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int errFd = errPath.empty() ? -1 : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid != 0) {
        if (errFd >= 0) ::close(errFd);
        ::close(devnull);
        return pid;
    }
    if (errFd >= 0) ::dup2(errFd, 2);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
}

// How a child ended: its wait status, or nothing while it runs.
inline std::optional<int> Reap(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    return std::nullopt;
}

inline std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                      "-noreset"},
                     {}, "/dev/null", fds[1]);
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(30);
        pollfd p{fds[0], POLLIN, 0};
        while (Clock::now() < end && ::poll(&p, 1, 100) >= 0) {
            char c = 0;
            if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool Ok() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    void Stop() { ::kill(pid_, SIGSTOP); }
    void Resume() { ::kill(pid_, SIGCONT); }
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The built program on a given display, with its own configuration folder.
class ProgramProcess {
public:
    ProgramProcess(const std::string& display, const std::filesystem::path& config) : err_(config / "stderr.txt") {
        const char* program = std::getenv("TASKWART_PROGRAM");  // another build to compare with
        pid_ = Spawn({program ? program : TASKWART_BINARY_DIR "/taskwart"},
                     {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + config.string(),
                      "HELP=" TASKWART_SOURCE_DIR "/shell/resources", "QT_QPA_PLATFORM=xcb",
                      // A sanitizer build: libdbus (under Qt) leaves a buffer
                      // of its own at an early end; that is not ours.
                      "LSAN_OPTIONS=suppressions=" TASKWART_SOURCE_DIR "/tests/soak/lsan.supp"},
                     err_.string());
    }
    ~ProgramProcess() {
        if (!status_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signo) const { ::kill(pid_, signo); }

    // True once the program handles `signo` itself (its handler is set).
    bool Catches(int signo) const { return HasSignal("SigCgt:", signo); }
    // True while `signo` was sent but not yet delivered.
    bool Pending(int signo) const { return HasSignal("SigPnd:", signo) || HasSignal("ShdPnd:", signo); }

    // The wait status once the program ended within `limit`.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
        WaitFor([this] { return (status_ = Reap(pid_)).has_value(); }, limit);
        return status_;
    }

    std::string Stderr() const {
        std::ifstream in(err_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    // Whether the signal mask on the line of /proc/PID/status that begins
    // with `field` holds `signo`.
    bool HasSignal(const char* field, int signo) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field, 0) == 0) {
                const unsigned long long mask = std::stoull(line.substr(std::strlen(field)), nullptr, 16);
                return (mask >> (signo - 1)) & 1;
            }
        }
        return false;
    }

    pid_t pid_ = -1;
    std::filesystem::path err_;
    std::optional<int> status_;
};

}  // namespace x11test
