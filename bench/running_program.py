#!/usr/bin/env python3
"""The running program at a fixed process count: start-up, memory, CPU per
refresh, and how long its message loop is kept from answering while
processes start and end at a high rate.

Each case runs in a PID namespace of its own (unshare --pid --fork
--mount-proc, so root is needed), which holds exactly the processes this
script starts there: N sleeping processes, optionally a churner that
starts and ends processes at a given rate, and the program under test. A
virtual X server with a window manager runs outside; the program draws on
it.

    sudo python3 bench/running_program.py build/taskwart [--counts 1000,5000,20000]
                 [--churn 1000] [--seconds 30] [--compare]

Per process count it prints:
  window    seconds from start until the window is mapped
  listed    seconds from start until the first refresh has been shown
            (the program's CPU time stands still after the window came)
  rss       resident memory once listed, and after --seconds of refreshes
  refresh   CPU per timer refresh (5-second interval), painting included
  churn     with --churn R: the longest turn of the message loop while R
            processes start and end per second (measured inside the
            program: TASKWART_LOOP_REPORT), after the first timer refresh
            and until it, and its CPU per refresh then (which includes the
            monitor's 100 wake-ups a second and the services' read-ahead
            thread); the load is bench/churn_load
  load      the machine's load average: wall-clock turns are only
            comparable on an otherwise idle machine
  compare   with --compare: CPU per refresh of `ps -e -o pid,ppid,nlwp,pri,comm`
            and, where installed, of htop (one refresh a second in a pty)
"""
import argparse
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")
PROGRAM = ""  # the program under test; its build folder holds bench/churn_load
DELAY = 5  # the program's default refresh interval, seconds


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def window_mapped(env):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Taskwart$"], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return r.returncode == 0 and r.stdout.strip() != b""


def start_sleepers(n):
    """bench/churn_load sleep N: n children that sleep until killed."""
    load = os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), "bench", "churn_load")
    pid = subprocess.Popen([load, "sleep", str(n)]).pid
    while sum(1 for d in os.listdir("/proc") if d.isdigit()) < n + 2:
        time.sleep(0.05)
    return pid


def start_churner(rate):
    """bench/churn_load: `rate` short-lived processes a second (each lives
    0.2 to 3 s), reaped by it. Built beside the program."""
    load = os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), "bench", "churn_load")
    return subprocess.Popen([load, str(rate)]).pid


def reap_orphans():
    """We are the namespace's first process: what others leave, we reap."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] > 0:
            pass
    except ChildProcessError:
        pass


def longest_turn_ms(path, since_ms=0):
    """The longest loop turn the program reported after since_ms (its own
    clock, from its start), and the time of its last report."""
    longest, last = 0, 0
    try:
        with open(path) as f:
            for line in f:
                t, ms = (int(x) for x in line.split())
                last = t
                if t >= since_ms:
                    longest = max(longest, ms)
    except (OSError, ValueError):
        pass
    return longest, last


def measure_program(program, env, seconds, churn):
    config = tempfile.mkdtemp(prefix="taskwart-bench-")
    report = os.path.join(config, "loop")
    env = dict(env, XDG_CONFIG_HOME=config)
    if churn:
        # The loop monitor's heartbeat wakes the program 100 times a second:
        # only where the longest turn is wanted.
        env["TASKWART_LOOP_REPORT"] = report
    out = {}
    t0 = time.monotonic()
    errors = open(os.path.join(config, "stderr"), "w+")
    app = subprocess.Popen([program], env=env, stderr=errors)
    try:
        while not window_mapped(env):
            if time.monotonic() - t0 > 120 or app.poll() is not None:
                errors.seek(0)
                raise RuntimeError(f"the window did not come (exit {app.poll()}): {errors.read()}")
            time.sleep(0.02)
        out["window_s"] = time.monotonic() - t0
        # Listed: the CPU time stands still for 150 ms after the window came.
        last, still_since = cpu_seconds(app.pid), time.monotonic()
        while time.monotonic() - still_since < 0.15:
            time.sleep(0.01)
            now = cpu_seconds(app.pid)
            if now != last:
                last, still_since = now, time.monotonic()
        out["listed_s"] = still_since - t0
        out["rss_listed_kib"] = rss_kib(app.pid)
        churner = start_churner(churn) if churn else None
        # The first timer refresh reads procfs itself (the services learn the
        # timer's interval from two calls); the steady state starts after it.
        time.sleep(max(2.0, t0 + DELAY + 3 - time.monotonic()))
        start_turn, now_ms = longest_turn_ms(report)
        cpu0 = cpu_seconds(app.pid)
        time.sleep(seconds)
        longest, _ = longest_turn_ms(report, now_ms + 1)
        cpu1 = cpu_seconds(app.pid)
        out["start_turn_ms"] = start_turn
        out["refresh_ms"] = (cpu1 - cpu0) * 1000 / (seconds / DELAY)
        out["rss_end_kib"] = rss_kib(app.pid)
        if churner:
            os.kill(churner, signal.SIGKILL)
            os.waitpid(churner, 0)
            reap_orphans()
            out["longest_turn_ms"] = longest
            out["first_turn_ms"] = start_turn
    finally:
        app.kill()
        app.wait()
        shutil.rmtree(config, ignore_errors=True)
    return out


def ps_cpu_ms(runs=10):
    before = os.times()
    for _ in range(runs):
        subprocess.run(["ps", "-e", "-o", "pid,ppid,nlwp,pri,comm"], stdout=subprocess.DEVNULL, check=True)
    after = os.times()
    return ((after.children_user - before.children_user) + (after.children_system - before.children_system)) * 1000 / runs


def htop_cpu_ms(seconds=10):
    """htop refreshing once a second in a terminal of 200x50."""
    htop = shutil.which("htop")
    if not htop:
        return None
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ["LINES"], os.environ["COLUMNS"] = "50", "200"
        os.execv(htop, [htop, "-d", "10"])
    end = time.monotonic() + 2 + seconds
    cpu0 = None
    while time.monotonic() < end:
        if cpu0 is None and time.monotonic() > end - seconds:
            cpu0 = cpu_seconds(pid)
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                os.read(fd, 65536)
            except OSError:
                break
    cpu1 = cpu_seconds(pid)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return (cpu1 - cpu0) * 1000 / seconds


def inside(args):
    """One case, run as PID 1's child inside the namespace."""
    env = dict(os.environ)
    sleepers = start_sleepers(args.n)
    try:
        result = {"n": args.n, "processes": sum(1 for d in os.listdir("/proc") if d.isdigit())}
        result.update(measure_program(os.path.abspath(args.program), env, args.seconds, 0))
        if args.churn:
            churned = measure_program(os.path.abspath(args.program), env, args.seconds, args.churn)
            result["churn_rate"] = args.churn
            result["churn_longest_turn_ms"] = churned["longest_turn_ms"]
            result["churn_first_turn_ms"] = churned["first_turn_ms"]
            result["churn_refresh_ms"] = churned["refresh_ms"]
            result["churn_rss_end_kib"] = churned["rss_end_kib"]
        result["load"] = open("/proc/loadavg").read().split()[0]
        if args.compare:
            result["ps_ms"] = ps_cpu_ms()
            result["htop_ms"] = htop_cpu_ms()
    finally:
        os.kill(sleepers, signal.SIGKILL)
    print(json.dumps(result), flush=True)


def start_display():
    # A display number of our own, away from the ones tests pick.
    n = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X{n}-lock"))
    display = f":{n}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    for _ in range(100):
        if subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    wm = subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL)
    time.sleep(1)
    return display, [wm, xvfb]


def show(r):
    n = r["n"]
    print(f"\n== {n} sleeping processes ({r['processes']} in the namespace)")
    print(f"window mapped after       {r['window_s']:.2f} s")
    print(f"first list shown after    {r['listed_s']:.2f} s")
    print(f"resident memory           {r['rss_listed_kib'] / 1024:.1f} MiB listed, "
          f"{r['rss_end_kib'] / 1024:.1f} MiB after refreshes "
          f"= 30 MB + {(r['rss_end_kib'] * 1024 - 30e6) / n / 1000:.2f} KB per process")
    print(f"CPU per timer refresh     {r['refresh_ms']:.1f} ms = {r['refresh_ms'] * 1000 / n:.1f} us per process")
    print(f"load average at the end   {r['load']}")
    if "churn_rate" in r:
        print(f"with {r['churn_rate']} processes started and ended per second:")
        print(f"  longest loop turn       {r['churn_longest_turn_ms']} ms "
              f"(until the first timer refresh: {r['churn_first_turn_ms']} ms)")
        print(f"  CPU per timer refresh   {r['churn_refresh_ms']:.1f} ms")
        print(f"  resident memory at end  {r['churn_rss_end_kib'] / 1024:.1f} MiB")
    if "ps_ms" in r:
        print(f"ps -e -o pid,ppid,nlwp,pri,comm  {r['ps_ms']:.1f} ms per call "
              f"(taskwart/ps = {r['refresh_ms'] / r['ps_ms']:.2f})")
        if r.get("htop_ms") is not None:
            print(f"htop, one refresh a second      {r['htop_ms']:.1f} ms per refresh "
                  f"(taskwart/htop = {r['refresh_ms'] / r['htop_ms']:.2f})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--counts", default="1000,5000,20000")
    ap.add_argument("--churn", type=int, default=0, help="processes started and ended per second")
    ap.add_argument("--seconds", type=int, default=30)
    ap.add_argument("--compare", action="store_true")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--n", type=int, help=argparse.SUPPRESS)
    args = ap.parse_args()
    global PROGRAM
    PROGRAM = args.program
    if args.inside:
        inside(args)
        return
    display, procs = start_display()
    try:
        for n in (int(x) for x in args.counts.split(",")):
            cmd = ["unshare", "--pid", "--fork", "--mount-proc", sys.executable, os.path.abspath(__file__),
                   os.path.abspath(args.program), "--inside", "--n", str(n), "--seconds", str(args.seconds),
                   "--churn", str(args.churn)] + (["--compare"] if args.compare else [])
            r = subprocess.run(cmd, env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE, check=True)
            show(json.loads(r.stdout.decode().strip().splitlines()[-1]))
    finally:
        for p in procs:
            p.kill()
            p.wait()


if __name__ == "__main__":
    main()
