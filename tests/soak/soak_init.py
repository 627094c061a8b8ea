#!/usr/bin/python3
"""The first process of the soak's PID namespace (started by soak.py through
`unshare --pid --fork --mount-proc`). It starts the program and the loads,
reaps every orphan, samples the program's resident memory, and writes what
happened to STATE/result.json.

The program may end during the input phase (the random input can choose
Exit, or end the program's own task from its list): that end is recorded
and the program started again. A load that the random input ended is
started again too. Once STATE/closing exists (soak.py sent the close
request), the next end of the program is the one that counts; if
STATE/give-up appears first, the program's threads are written to
STATE/hang-backtrace.txt (gdb) and it is killed.

    soak_init.py STATE PROGRAM CHURN_LOAD RATE WINDOWS_PER_S SEED
"""
import json
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RSS_EVERY = 3.0
GDB_WAIT = 300  # gdb reading a sanitizer build's symbols on a loaded machine


def spawn(argv, out):
    fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, fd, 1), (os.POSIX_SPAWN_DUP2, fd, 2)]
        return os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    finally:
        os.close(fd)


RSS_FIELDS = ("VmRSS:", "RssAnon:", "RssFile:", "RssShmem:")


def rss_kib(pid):
    """Resident KiB: total, then its anonymous (heap, stacks), file-backed
    (libraries, fonts) and shared-memory (X image buffers) parts."""
    found = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(RSS_FIELDS):
                    found[line.split()[0]] = int(line.split()[1])
    except OSError:
        return None
    if "VmRSS:" not in found:
        return None
    return [found.get(k, 0) for k in RSS_FIELDS]


def process_count():
    """Processes in the namespace, zombies included: what the program lists."""
    return sum(1 for name in os.listdir("/proc") if name.isdigit())


def count_lines(path, word):
    try:
        with open(path, errors="replace") as f:
            return sum(100 for line in f if line.startswith(word))
    except OSError:
        return 0


def describe(status):
    if os.WIFSIGNALED(status):
        return {"signal": os.WTERMSIG(status)}
    return {"exit": os.WEXITSTATUS(status)}


class Init:
    def __init__(self, state, program, churn_load, rate, windows_rate, seed):
        self.state = state
        self.loads = {
            "churn": [churn_load, str(rate), "hostile", os.path.join(state, "links")],
            "windows": [sys.executable, os.path.join(HERE, "soak_windows.py"), str(windows_rate), "40", str(seed)],
        }
        os.makedirs(self.loads["churn"][-1], exist_ok=True)
        self.program = program
        self.load_pids = {}
        self.load_restarts = {name: 0 for name in self.loads}
        self.sessions = []  # ends of the program before the close request
        self.result = None
        self.start_program()
        for name in self.loads:
            self.start_load(name)

    def start_load(self, name):
        self.load_pids[spawn(self.loads[name], os.path.join(self.state, name + ".out"))] = name

    def start_program(self):
        self.app = spawn([self.program], os.path.join(self.state, "program.err"))
        self.app_start = time.monotonic()
        self.rss = []  # (seconds since this start, total KiB, anon, file, shmem, processes)
        self.next_sample = self.app_start + RSS_EVERY  # not before the program is loaded

    def flag(self, name):
        return os.path.exists(os.path.join(self.state, name))

    def program_ended(self, status):
        now = time.monotonic()
        end = dict(describe(status), program_seconds=round(now - self.app_start, 1), rss=self.rss)
        if not self.flag("closing"):
            self.sessions.append(end)
            self.start_program()
            return
        with open(os.path.join(self.state, "closing")) as f:
            closed_at = float(f.read() or now)
        end["exit_after_close_s"] = round(now - closed_at, 2)
        self.result = end

    def backtrace(self, name):
        with open(os.path.join(self.state, name), "w") as f:
            try:
                subprocess.run(["gdb", "-p", str(self.app), "-batch", "-ex", "thread apply all bt"],
                               stdout=f, stderr=subprocess.STDOUT, timeout=GDB_WAIT)
            except (OSError, subprocess.TimeoutExpired) as e:
                f.write(f"gdb: {e}\n")

    def give_up(self):
        self.backtrace("hang-backtrace.txt")
        os.kill(self.app, signal.SIGKILL)

    def reap(self):
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            if pid == self.app:
                self.program_ended(status)
            elif pid in self.load_pids:
                name = self.load_pids.pop(pid)
                self.load_restarts[name] += 1
                self.start_load(name)

    def run(self):
        gave_up = False
        while self.result is None:
            self.reap()
            now = time.monotonic()
            if now >= self.next_sample and self.result is None:
                kib = rss_kib(self.app)
                if kib is not None:
                    self.rss.append((round(now - self.app_start, 1), *kib, process_count()))
                self.next_sample += RSS_EVERY
            if not gave_up and self.flag("give-up"):
                gave_up = True
                self.give_up()
            time.sleep(0.05)
        self.finish()

    def finish(self):
        for pid in list(self.load_pids):
            os.kill(pid, signal.SIGKILL)
        self.result.update(sessions=self.sessions, load_restarts=self.load_restarts,
                           processes_started=count_lines(os.path.join(self.state, "churn.out"), "started"),
                           process_starts_skipped=count_lines(os.path.join(self.state, "churn.out"), "skipped"),
                           windows_created=count_lines(os.path.join(self.state, "windows.out"), "created"))
        tmp = os.path.join(self.state, "result.json.tmp")
        with open(tmp, "w") as f:
            json.dump(self.result, f)
        os.rename(tmp, os.path.join(self.state, "result.json"))
        # Leaving ends the namespace: the kernel kills whatever is left in it.


def main():
    state, program, churn_load, rate, windows_rate, seed = sys.argv[1:7]
    signal.signal(signal.SIGTERM, signal.SIG_IGN)  # only soak.py ends the namespace
    Init(state, program, churn_load, rate, windows_rate, seed).run()


if __name__ == "__main__":
    main()
