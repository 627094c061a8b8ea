#!/usr/bin/env python3
"""The running program at a fixed process count: start-up, memory, CPU per
refresh, and how long its message loop is kept from answering while
processes start and end at a high rate; with --compare the same figures,
side by side in the same run, for other process lists (qps, lxtask,
xfce4-taskmanager, htop, ps) where they are installed.

Each case runs in a PID namespace of its own (unshare --pid --fork
--mount-proc, so root is needed), which holds exactly the processes this
script starts there: N sleeping processes, optionally a churner that
starts and ends processes at a given rate, and the program under test. A
virtual X server with a window manager runs outside; the program draws on
it.

    sudo python3 bench/running_program.py build/taskwart [--counts 1000,5000,20000]
                 [--churn 1000] [--seconds 30] [--compare] [--quick]

Per process count it prints:
  window    seconds from start until the window is mapped
  listed    seconds from start until the first refresh has been shown
            (the program's CPU time stands still after the window came)
  rss       resident memory once listed, and after --seconds of refreshes
  refresh   CPU per timer refresh (5-second interval), painting included
  churn     with --churn R: the longest turn of the message loop while R
            processes start and end per second (measured inside the
            program: TASKWART_LOOP_REPORT; wall time and the thread's own
            CPU time in that turn), after the first timer refresh and until
            it, and its CPU per refresh then (which includes the monitor's
            100 wake-ups a second); the load is bench/churn_load
  load      the machine's load average: wall-clock turns are only
            comparable on an otherwise idle machine
  compare   with --compare, for Taskwart and each peer, all under the same
            conditions (a D-Bus session of their own, a fresh home, a
            5-second interval where the program has a setting for it; htop
            in a 200x50 pty with -d 50): start until a window of the
            process is mapped, resident memory once listed, CPU per refresh
            and per process (the refreshes are found as bursts of the
            process's CPU time, sampled every 20 ms from its threads'
            schedstat), and at 5,000 the extra CPU a new process costs (a
            burst of 1,000 more sleeping processes: the CPU of the two refresh
            periods from their start less that of the next two periods); ps: one call
            of `ps -e -o pid,ppid,nlwp,pri,comm`. A table in Markdown at
            the end.
  --quick   shorter measuring windows (about 12 minutes for the three
            counts with --compare and --churn)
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
import threading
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


def start_sleepers(n, wait_total=0):
    """bench/churn_load sleep N: n children that sleep until killed. Waits
    until the namespace holds wait_total processes (0: n + 2; None: not)."""
    load = os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), "bench", "churn_load")
    pid = subprocess.Popen([load, "sleep", str(n)]).pid
    total = n + 2 if wait_total == 0 else wait_total
    while total is not None and sum(1 for d in os.listdir("/proc") if d.isdigit()) < total:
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
    clock, from its start): wall time and the thread's CPU time in a turn;
    and the time of its last report."""
    longest, longest_cpu, last = 0, 0, 0
    try:
        with open(path) as f:
            for line in f:
                fields = [int(x) for x in line.split()]
                t, ms = fields[0], fields[1]
                last = t
                if t >= since_ms:
                    longest = max(longest, ms)
                    if len(fields) > 2:
                        longest_cpu = max(longest_cpu, fields[2])
    except (OSError, ValueError):
        pass
    return (longest, longest_cpu), last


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
        # Exact CPU time (schedstat, in ns): clock ticks would make a 5 ms
        # step of a refresh's cost at the quick window.
        cpu0 = thread_cpu_ns(app.pid) / 1e9
        time.sleep(seconds)
        longest, _ = longest_turn_ms(report, now_ms + 1)
        cpu1 = thread_cpu_ns(app.pid) / 1e9
        out["start_turn_ms"] = start_turn[0]
        out["refresh_ms"] = (cpu1 - cpu0) * 1000 / (seconds / DELAY)
        out["rss_end_kib"] = rss_kib(app.pid)
        if churner:
            os.kill(churner, signal.SIGKILL)
            os.waitpid(churner, 0)
            reap_orphans()
            out["longest_turn_ms"], out["longest_turn_cpu_ms"] = longest
            out["first_turn_ms"], out["first_turn_cpu_ms"] = start_turn
    finally:
        app.kill()
        app.wait()
        shutil.rmtree(config, ignore_errors=True)
    return out


# ---- side by side --------------------------------------------------------------------------

SAMPLE_S = 0.02  # CPU sampling period
PEER_INTERVAL_S = 5  # where a peer has a setting for its interval
BURST = 1000  # new processes of the burst case


def thread_cpu_ns(pid):
    """CPU time of all the process's threads, in ns (schedstat: exact, not
    in clock ticks)."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        pass
    return total


def sample_cpu(pid, seconds, on_time=None, at=0.5):
    """(time, cumulative CPU ns) every SAMPLE_S for `seconds`; on_time(t) is
    called once `at` seconds from the start if given (to start a load)."""
    samples = []
    end = time.monotonic() + seconds
    fired = on_time is None
    start = time.monotonic()
    while time.monotonic() < end:
        if not fired and time.monotonic() - start >= at:
            fired = True
            on_time(time.monotonic())
        samples.append((time.monotonic(), thread_cpu_ns(pid)))
        time.sleep(SAMPLE_S)
        reap_orphans()
    return samples


def bursts(samples, busy_ns=2_000_000, gap_s=0.6):
    """The refreshes: runs of samples in which the process used more than
    busy_ns, joined across idle gaps shorter than gap_s. Each as (start
    time, CPU at its start, CPU of the burst)."""
    out = []
    for (t0, c0), (t1, c1) in zip(samples, samples[1:]):
        if c1 - c0 < busy_ns:
            continue
        if out and t0 - out[-1][3] < gap_s:
            out[-1][2] += c1 - c0
            out[-1][3] = t1
        else:
            out.append([t0, c0, c1 - c0, t1])
    return [(b[0], b[1], b[2]) for b in out]


def cpu_between(samples, t0, t1):
    """CPU ns used between two times, from the samples nearest to them;
    None when the samples do not reach t1."""
    if not samples or samples[-1][0] < t1 - SAMPLE_S:
        return None
    at = lambda t: min(samples, key=lambda s: abs(s[0] - t))[1]
    return at(t1) - at(t0)


def per_refresh_ms(found):
    """CPU from one refresh's start to the next one's, idle time included:
    what a refresh costs at this interval."""
    if len(found) < 2:
        return None
    return (found[-1][1] - found[0][1]) / 1e6 / (len(found) - 1)


def window_of(pid, env):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return r.returncode == 0 and r.stdout.strip() != b""


def peer_home(home, name):
    """The case's home, with the peer's interval set where it has a setting.
    One home for the case: services the bus starts (xfconfd) read it too."""
    config = os.path.join(home, ".config")
    os.makedirs(config, exist_ok=True)
    if name == "lxtask":
        with open(os.path.join(config, "lxtask.conf"), "w") as f:
            f.write(f"[General]\nrefresh_interval={PEER_INTERVAL_S}\n")
    if name == "xfce4-taskmanager":
        folder = os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "xfce4-taskmanager.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<channel name="xfce4-taskmanager" version="1.0">\n'
                    '  <property name="interface" type="empty">\n'
                    f'    <property name="refresh-rate" type="int" value="{PEER_INTERVAL_S * 1000}"/>\n'
                    '  </property>\n</channel>\n')


def start_session_bus(env):
    """A D-Bus session of the case's own (qps and xfce4-taskmanager need one
    to run or to refresh); every program of the comparison shares it."""
    r = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"], env=env,
                       stdout=subprocess.PIPE, check=True)
    address, pid = r.stdout.decode().split()[:2]
    return address, int(pid)


def measure_peer(name, argv, env, n, seconds, burst):
    """One program of the comparison: window, memory, CPU per refresh and,
    with burst, the extra CPU of a new process."""
    peer_home(env["HOME"], name)
    out = {"name": name}
    t0 = time.monotonic()
    if name == "htop":
        pid, fd = pty.fork()
        if pid == 0:
            os.environ.clear()
            os.environ.update(env)
            os.environ.update(TERM="xterm", LINES="50", COLUMNS="200")
            os.execv(argv[0], argv)
        drain = fd
    else:
        pid = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).pid
        drain = None
    extra = None

    def read_pty():
        while drain is not None and select.select([drain], [], [], 0)[0]:
            try:
                os.read(drain, 65536)
            except OSError:
                break

    try:
        if drain is None:
            while not window_of(pid, env):
                if time.monotonic() - t0 > 120:
                    raise RuntimeError(f"{name}: no window after 120 s")
                time.sleep(0.02)
            out["window_s"] = time.monotonic() - t0
        # Listed: the first list is complete once the process's CPU time
        # stood still for 0.4 s (at least 2 s after the start, at most 60 s).
        last, still_since = thread_cpu_ns(pid), time.monotonic()
        while time.monotonic() - t0 < 60 and (time.monotonic() - still_since < 0.4 or time.monotonic() - t0 < 2):
            read_pty()
            time.sleep(SAMPLE_S)
            now = thread_cpu_ns(pid)
            if now - last > 1_000_000:
                still_since = time.monotonic()
            last = now
        out["listed_s"] = still_since - t0
        out["rss_kib"] = rss_kib(pid)
        if drain is not None:
            # htop writes its screen on every refresh: someone must read it.
            def keep_reading():
                try:
                    while select.select([drain], [], [])[0]:
                        os.read(drain, 65536)
                except (OSError, ValueError):
                    pass
            threading.Thread(target=keep_reading, daemon=True).start()
        steady = bursts(sample_cpu(pid, seconds))
        out["refresh_ms"] = per_refresh_ms(steady)
        out["refreshes"] = len(steady)
        if burst:
            # 1,000 more sleeping processes. The CPU of the two refresh
            # periods from their start (every new process is first seen in
            # one of them) less that of the two periods after (the same
            # processes, all known by then): whatever way a program splits
            # or schedules its refreshes, each window holds two of them.
            gaps = sorted(b2[0] - b1[0] for b1, b2 in zip(steady, steady[1:]))
            interval = gaps[len(gaps) // 2] if gaps else PEER_INTERVAL_S
            spawned = {}

            def spawn(t):
                spawned["t"] = t
                spawned["pid"] = start_sleepers(BURST, wait_total=None)

            after = sample_cpu(pid, 4 * interval + 1.0, on_time=spawn)
            if "pid" in spawned:
                os.kill(spawned["pid"], signal.SIGKILL)
                os.waitpid(spawned["pid"], 0)
                reap_orphans()
                t = spawned["t"]
                first = cpu_between(after, t, t + 2 * interval)
                then = cpu_between(after, t + 2 * interval, t + 4 * interval)
                if first is not None and then is not None:
                    out["burst_windows_ms"] = [round(first / 1e6, 1), round(then / 1e6, 1)]
                    extra = (first - then) / 1e6 / BURST
        out["extra_per_new_us"] = None if extra is None else extra * 1000
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        if drain is not None:
            os.close(drain)
        reap_orphans()
    return out


def measure_ps(n, burst, runs=5):
    """ps: CPU and peak memory of one call; a call knows no process from
    before, so a new one costs what any other does."""
    def calls():
        cpu, rss = 0.0, 0
        for _ in range(runs):
            p = subprocess.Popen(["ps", "-e", "-o", "pid,ppid,nlwp,pri,comm"], stdout=subprocess.DEVNULL)
            _, _, usage = os.wait4(p.pid, 0)
            cpu += usage.ru_utime + usage.ru_stime
            rss = max(rss, usage.ru_maxrss)
        return cpu * 1000 / runs, rss
    cpu, rss = calls()
    return {"name": "ps", "refresh_ms": cpu, "rss_kib": rss, "refreshes": runs, "extra_per_new_us": None}


def compare(args, env):
    """Every installed program of the comparison at this count."""
    seconds = 12 if args.quick else 2 * PEER_INTERVAL_S + 6
    burst = args.n == 5000
    home = tempfile.mkdtemp(prefix="compare-")
    env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    for name in ("lxtask", "xfce4-taskmanager"):
        peer_home(home, name)
    address, bus_pid = start_session_bus(env)
    env = dict(env, DBUS_SESSION_BUS_ADDRESS=address)
    rows = []
    try:
        programs = [("taskwart", [os.path.abspath(args.program)])]
        for name in ("qps", "lxtask", "xfce4-taskmanager"):
            if shutil.which(name):
                programs.append((name, [shutil.which(name)]))
        if shutil.which("htop"):
            programs.append(("htop", [shutil.which("htop"), "-d", str(PEER_INTERVAL_S * 10)]))
        for name, argv in programs:
            try:
                rows.append(measure_peer(name, argv, env, args.n, seconds, burst))
            except RuntimeError as e:
                rows.append({"name": name, "error": str(e)})
            print(json.dumps(rows[-1]), file=sys.stderr, flush=True)
        rows.append(measure_ps(args.n, burst))
    finally:
        os.kill(bus_pid, signal.SIGTERM)
        reap_orphans()
        shutil.rmtree(home, ignore_errors=True)
    return rows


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
            result["churn_longest_turn_cpu_ms"] = churned["longest_turn_cpu_ms"]
            result["churn_first_turn_ms"] = churned["first_turn_ms"]
            result["churn_first_turn_cpu_ms"] = churned["first_turn_cpu_ms"]
            result["churn_refresh_ms"] = churned["refresh_ms"]
            result["churn_rss_end_kib"] = churned["rss_end_kib"]
        result["load"] = open("/proc/loadavg").read().split()[0]
        if args.compare:
            result["compare"] = compare(args, env)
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
        print(f"  longest loop turn       {r['churn_longest_turn_ms']} ms, its thread's CPU "
              f"{r['churn_longest_turn_cpu_ms']} ms (until the first timer refresh: "
              f"{r['churn_first_turn_ms']} ms, CPU {r['churn_first_turn_cpu_ms']} ms)")
        print(f"  CPU per timer refresh   {r['churn_refresh_ms']:.1f} ms")
        print(f"  resident memory at end  {r['churn_rss_end_kib'] / 1024:.1f} MiB")
    for row in r.get("compare", []):
        if "error" in row:
            print(f"{row['name']:18} {row['error']}")
            continue
        window = f"{row['window_s']:.2f} s" if "window_s" in row else "-"
        per = row["refresh_ms"] * 1000 / n if row.get("refresh_ms") else None
        extra = f", new process +{row['extra_per_new_us']:.0f} us" if row.get("extra_per_new_us") is not None else ""
        print(f"{row['name']:18} window {window:>7}, {row['rss_kib'] / 1024:.1f} MiB, "
              f"{row['refresh_ms'] or 0:.1f} ms per refresh over {row['refreshes']} refreshes"
              f" = {per or 0:.1f} us per process{extra}")


def fmt(value, form, none="–"):
    return none if value is None else form.format(value)


def markdown(results):
    """One table per figure, a column per process count."""
    counts = [r["n"] for r in results]
    names = []
    for r in results:
        for row in r.get("compare", []):
            if row["name"] not in names:
                names.append(row["name"])
    def row_of(r, name):
        return next((x for x in r.get("compare", []) if x["name"] == name and "error" not in x), None)
    figures = [
        ("CPU per process and refresh", lambda x, n: fmt(x and x.get("refresh_ms") and x["refresh_ms"] * 1000 / n,
                                                        "{:.1f} µs")),
        ("CPU per refresh", lambda x, n: fmt(x and x.get("refresh_ms"), "{:.1f} ms")),
        ("resident memory", lambda x, n: fmt(x and x["rss_kib"] / 1024, "{:.1f} MiB")),
        ("start → window mapped", lambda x, n: fmt(x and x.get("window_s"), "{:.2f} s")),
        ("extra CPU per new process (1,000 new at 5,000)",
         lambda x, n: fmt(x and x.get("extra_per_new_us"), "{:.0f} µs", "–" if n == 5000 else "")),
    ]
    lines = []
    for title, cell in figures:
        lines.append(f"| {title} | " + " | ".join(f"{n:,}" for n in counts) + " |")
        lines.append("| --- |" + " ---: |" * len(counts))
        for name in names:
            lines.append(f"| {name} | " + " | ".join(cell(row_of(r, name), r["n"]) for r in results) + " |")
        lines.append("")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--counts", default="1000,5000,20000")
    ap.add_argument("--churn", type=int, default=0, help="processes started and ended per second")
    ap.add_argument("--seconds", type=int, default=None, help="measuring window (30 s, 10 s with --quick)")
    ap.add_argument("--compare", action="store_true")
    ap.add_argument("--quick", action="store_true", help="shorter measuring windows")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--n", type=int, help=argparse.SUPPRESS)
    args = ap.parse_args()
    global PROGRAM
    PROGRAM = args.program
    if args.seconds is None:
        args.seconds = 10 if args.quick else 30
    if args.inside:
        inside(args)
        return
    display, procs = start_display()
    results = []
    try:
        for n in (int(x) for x in args.counts.split(",")):
            cmd = ["unshare", "--pid", "--fork", "--mount-proc", sys.executable, os.path.abspath(__file__),
                   os.path.abspath(args.program), "--inside", "--n", str(n), "--seconds", str(args.seconds),
                   "--churn", str(args.churn)] + (["--compare"] if args.compare else []) + (
                       ["--quick"] if args.quick else [])
            r = subprocess.run(cmd, env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE, check=True)
            results.append(json.loads(r.stdout.decode().strip().splitlines()[-1]))
            show(results[-1])
        if args.compare:
            print("\n" + markdown(results))
    finally:
        for p in procs:
            p.terminate()  # Xvfb removes its lock file
            p.wait()


if __name__ == "__main__":
    main()
