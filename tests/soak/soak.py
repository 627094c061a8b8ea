#!/usr/bin/python3
"""Soak of the running program: random input for a given time while
processes and windows come and go, then a close as the window manager
sends it, and checks of how the program ended.

    tests/soak/soak.py SECONDS [--release build-dev/taskwart] [--asan build-asan/taskwart]
                       [--seed N] [--out DIR]

First step (--edges rounds, soak_edges.py): the program is started again
and again and signalled during its start, while its X server is stopped
(SIGSTOP), after the server was stopped and resumed, and twice at once; each
must end with exit code 0 within seconds and keep the stored settings.

Each build given runs at the same time as the other, in a PID namespace of
its own (root is needed) under its own Xvfb and openbox (displays :78 and
:79 unless --release-display/--asan-display say otherwise). Inside the
namespace tests/soak/soak_init.py starts the program, the process load
(bench/churn_load beside the release build, "hostile" mode) and the
windows (soak_windows.py), and reaps orphans. From outside, xdotool plays
seeded random input on the program's windows; at the end wmctrl asks the
window manager to close the main window (WM_DELETE_WINDOW).

Checks per build: exit code 0 within 30 s of the close request, no
sanitizer report (ASAN_OPTIONS/UBSAN_OPTIONS log_path, scanned), the
profile written at the close, and the release build's resident memory at
the end within --rss-tolerance of its value after the first minute. The
exit status is 0 only when every check of every build passed. Each build's
folder in --out keeps the input actions, the program's standard error, the
memory samples and, on a failure, a screenshot and the list of windows; a
close that hangs adds the program's threads (gdb).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

from soak_edges import run_edges
from soak_input import RandomInput, describe_windows, find_main_window, x_env

HERE = os.path.dirname(os.path.abspath(__file__))
EXIT_WAIT = 30
WINDOW_WAIT = 180  # a sanitizer build on a loaded machine starts slowly


def start_x(display, out):
    """Xvfb with openbox on `display`; returns (xvfb, openbox) Popen objects."""
    if os.path.exists(f"/tmp/.X{display.lstrip(':')}-lock"):
        sys.exit(f"display {display} is in use (/tmp/.X{display.lstrip(':')}-lock)")
    log = open(os.path.join(out, "x.log"), "w")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=log, stderr=log)
    env = x_env(display)
    for _ in range(200):
        if subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        if xvfb.poll() is not None:
            sys.exit(f"Xvfb {display} did not start: see {out}/x.log")
        time.sleep(0.1)
    return xvfb, start_wm(env, log)


def start_wm(env, log):
    wm = subprocess.Popen(["openbox"], env=env, stdout=log, stderr=log)
    time.sleep(1)
    return wm


def program_env(display, home):
    san = os.path.join(home, "sanitizer")
    os.makedirs(san, exist_ok=True)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(x_env(display), HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=runtime,
               ASAN_OPTIONS=f"log_path={san}/asan:detect_leaks=1",
               UBSAN_OPTIONS=f"log_path={san}/ubsan:print_stacktrace=1:halt_on_error=1",
               LSAN_OPTIONS=f"suppressions={HERE}/lsan.supp:print_suppressions=0")
    env.pop("SESSION_MANAGER", None)
    return env, san


def sanitizer_reports(san, stderr_path):
    reports = [os.path.join(san, f) for f in sorted(os.listdir(san))]
    with open(stderr_path, errors="replace") as f:
        text = f.read()
    for word in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
        if word in text:
            reports.append(f"{stderr_path}: {word}")
    return reports


RSS_PARTS = ("total", "anon", "file", "shmem")
SAMPLE_COLUMNS = RSS_PARTS + ("processes",)


def rss_figures(samples, tolerance):
    """Start, after one minute, peak and end of the resident memory samples
    (seconds, total KiB, anonymous, file-backed, shared memory, processes in
    the namespace), for the total, each part and the number of processes."""
    if not samples:
        return None
    fig = {"seconds": samples[-1][0]}
    for i, part in enumerate(SAMPLE_COLUMNS, start=1):
        if len(samples[0]) <= i:
            continue
        values = [(s[0], s[i]) for s in samples]
        minute = next((kib for t, kib in values if t >= 60), None)
        fig[part] = {"start": values[0][1], "minute": minute, "peak": max(k for _, k in values),
                     "end": values[-1][1]}
    total = fig["total"]
    fig["flat"] = total["minute"] is not None and abs(total["end"] - total["minute"]) <= tolerance * total["minute"]
    return fig


def capture_state(env, out, actions):
    """What the screen showed when the close did not end the program."""
    actions.dump(os.path.join(out, "last-actions.txt"), last=40)
    subprocess.run(["import", "-window", "root", os.path.join(out, "screenshot.png")], env=env,
                   stderr=subprocess.DEVNULL, timeout=60)
    with open(os.path.join(out, "windows.txt"), "w") as f:
        f.write(describe_windows(env))


class BuildSoak:
    def __init__(self, label, program, display, args):
        self.label, self.program, self.display, self.args = label, os.path.abspath(program), display, args
        self.out = os.path.join(args.out, label)
        os.makedirs(self.out, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix=f"taskwart-soak-{label}-")
        self.state = os.path.join(self.home, "state")
        os.makedirs(self.state)
        self.env, self.san = program_env(display, self.home)
        self.procs = []
        self.edges = {}

    def run_edges(self, xvfb):
        """The first step (soak_edges.py): signals right after the start and
        the X server stopped and resumed, with a profile of its own."""
        env = dict(self.env, XDG_CONFIG_HOME=os.path.join(self.home, "edges-config"))
        self.edges = run_edges(self.program, env, xvfb, self.args.edges, self.args.seed, self.out)

    def start_namespace(self):
        churn = os.path.abspath(self.args.load)
        cmd = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
               "/usr/bin/python3", os.path.join(HERE, "soak_init.py"), self.state, self.program, churn,
               str(self.args.rate), str(self.args.windows), str(self.args.seed)]
        self.ns = subprocess.Popen(cmd, env=self.env)

    def close_and_wait(self, actions):
        """The close request as the window manager sends it; the program's end."""
        wid = find_main_window(self.env, WINDOW_WAIT)
        if wid is None:
            return {"close": "the main window was not found"}
        # What was open when the close came: the known way to hang is a
        # close while a box, menu, dialog or drag is open.
        subprocess.run(["import", "-window", "root", os.path.join(self.out, "before-close.png")], env=self.env,
                       stderr=subprocess.DEVNULL, timeout=60)
        with open(os.path.join(self.out, "windows-before-close.txt"), "w") as f:
            f.write(describe_windows(self.env))
        actions.log(f"close: wmctrl -i -c {wid}")
        closed_at = time.monotonic()
        with open(os.path.join(self.state, "closing"), "w") as f:
            f.write(repr(closed_at))
        subprocess.run(["wmctrl", "-i", "-c", wid], env=self.env, timeout=30)
        result = self.wait_result(closed_at + EXIT_WAIT)
        if result is not None:
            return result
        capture_state(self.env, self.out, actions)
        open(os.path.join(self.state, "give-up"), "w").close()
        result = self.wait_result(time.monotonic() + 400) or {}
        result["hung"] = True
        return result

    def wait_result(self, until):
        path = os.path.join(self.state, "result.json")
        while time.monotonic() < until:
            if os.path.exists(path):
                with open(path) as f:
                    return json.load(f)
            time.sleep(0.1)
        return None

    def run(self):
        xvfb, wm = start_x(self.display, self.out)
        self.procs = [xvfb]
        actions = RandomInput(self.env, self.args.seed, os.path.join(self.out, "actions.log"), wm)
        try:
            if self.args.edges:
                self.run_edges(xvfb)
            self.start_namespace()
            if find_main_window(self.env, WINDOW_WAIT) is None:
                capture_state(self.env, self.out, actions)
                return self.report({"close": "the main window never came"}, actions)
            if self.args.idle:
                time.sleep(self.args.seconds)
            else:
                actions.play(self.args.seconds)
            return self.report(self.close_and_wait(actions), actions)
        finally:
            self.stop(actions.wm)

    def profile_written(self, closed_after):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "taskwart", "Wart.INI")
        try:
            with open(path, errors="replace") as f:
                text = f.read()
            fresh = os.stat(path).st_mtime >= closed_after
        except OSError:
            return False
        return fresh and "Taskwart Settings" in text and "Taskwart Delay" in text

    def report(self, result, actions):
        for name in ("program.err", "churn.out", "windows.out"):
            src = os.path.join(self.state, name)
            if os.path.exists(src):
                subprocess.run(["cp", src, os.path.join(self.out, name)])
        for name in ("hang-backtrace.txt",):
            if os.path.exists(os.path.join(self.state, name)):
                subprocess.run(["cp", os.path.join(self.state, name), self.out])
        if os.listdir(self.san):
            subprocess.run(["cp", "-r", self.san, self.out])
        r = {"build": self.label, "program": self.program, "seconds": self.args.seconds, "seed": self.args.seed,
             "input_actions": actions.count, "wm_restarts": actions.wm_restarts,
             "action_kinds": dict(actions.kinds)}
        r.update(result)
        r.update(self.edges)
        r["sanitizer_reports"] = sanitizer_reports(self.san, os.path.join(self.state, "program.err"))
        r["profile_written"] = self.profile_written(actions.closed_wall - 1) if actions.closed_wall else False
        r["rss"] = rss_figures(result.get("rss", []), self.args.rss_tolerance)
        r["rss_samples"] = result.get("rss", [])
        r["failures"] = self.failures(r)
        if r["failures"] and not os.path.exists(os.path.join(self.out, "screenshot.png")):
            actions.dump(os.path.join(self.out, "last-actions.txt"), last=40)
        with open(os.path.join(self.out, "result.json"), "w") as f:
            json.dump(r, f, indent=1)
        return r

    def failures(self, r):
        f = list(r.get("edge_failures", []))
        if "close" in r:
            f.append(r["close"])
        if r.get("hung"):
            f.append(f"the close request did not end the program within {EXIT_WAIT} s")
        elif r.get("exit") != 0:
            f.append(f"ended with {'signal ' + str(r['signal']) if 'signal' in r else 'exit ' + str(r.get('exit'))}")
        for s in r.get("sessions", []):
            if s.get("signal") not in (None, 9, 15) or s.get("exit", 0) != 0:
                f.append(f"an earlier run ended badly: {s}")
        if r["sanitizer_reports"]:
            f.append(f"sanitizer reports: {r['sanitizer_reports']}")
        if not r["profile_written"] and "exit" in r:
            f.append("the profile was not written at the close")
        if self.label == "release" and r["rss"] and not r["rss"]["flat"]:
            f.append("resident memory grew after the first minute")
        return f

    def stop(self, wm):
        if getattr(self, "ns", None) is not None and self.ns.poll() is None:
            # unshare passes SIGTERM on to the init, which ignores it; its
            # death (--kill-child) kills the init and so all in the namespace.
            self.ns.kill()
            self.ns.wait()
        for p in [wm] + self.procs:
            if p.poll() is None:
                p.terminate()
                p.wait()
        subprocess.run(["rm", "-rf", self.home])


def one(args):
    label, program, display = args.one
    r = BuildSoak(label, program, display, args).run()
    print(json.dumps(r))


def show(r):
    rss = r.get("rss") or {}
    mib = lambda k: f"{k / 1024:.1f}" if k else "-"
    print(f"\n== {r['build']}: {r['program']}")
    print(f"  duration {r['seconds']} s, seed {r['seed']}, {r['input_actions']} input actions, "
          f"{r.get('processes_started', 0)} processes started, {r.get('windows_created', 0)} windows created, "
          f"window manager restarted {r['wm_restarts']}x")
    print(f"  actions: {r.get('action_kinds')}")
    print(f"  first step: {r.get('edge_rounds', 0)} rounds {r.get('edge_kinds', {})}, "
          f"{len(r.get('edge_failures', []))} failed")
    print(f"  earlier ends (Exit chosen or own task ended): {len(r.get('sessions', []))} "
          f"{[{k: v for k, v in s.items() if k != 'rss'} for s in r.get('sessions', [])]}")
    print(f"  close: {'hung' if r.get('hung') else r.get('exit', r.get('signal'))} after "
          f"{r.get('exit_after_close_s', '-')} s; sanitizer reports: {len(r['sanitizer_reports'])}; "
          f"profile written: {r['profile_written']}")
    for part in RSS_PARTS:
        p = rss.get(part) or {}
        print(f"  RSS {part:5} MiB: start {mib(p.get('start'))}, 1 min {mib(p.get('minute'))}, "
              f"peak {mib(p.get('peak'))}, end {mib(p.get('end'))} (over {rss.get('seconds', '-')} s)")
    n = rss.get("processes") or {}
    print(f"  processes in the namespace: start {n.get('start', '-')}, 1 min {n.get('minute', '-')}, "
          f"peak {n.get('peak', '-')}, end {n.get('end', '-')}; "
          f"{r.get('process_starts_skipped', 0)} starts skipped (at most --rate x 4 load processes at once)")
    print("  " + ("PASS" if not r["failures"] else "FAIL: " + "; ".join(r["failures"])))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("seconds", type=int)
    ap.add_argument("--release")
    ap.add_argument("--asan")
    ap.add_argument("--release-display", default=":78")
    ap.add_argument("--asan-display", default=":79")
    ap.add_argument("--load", help="bench/churn_load (default: beside --release, else build-dev's)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--rate", type=int, default=100, help="processes started and ended per second")
    ap.add_argument("--windows", type=float, default=5, help="windows created per second")
    ap.add_argument("--idle", action="store_true", help="no input: the loads alone (memory growth)")
    ap.add_argument("--rss-tolerance", type=float, default=0.10)
    ap.add_argument("--edges", type=int, default=20,
                    help="rounds of the first step: early signals, the X server stopped (0: none)")
    ap.add_argument("--out", default=None)
    ap.add_argument("--one", nargs=3, help=argparse.SUPPRESS)
    args = ap.parse_args()
    top = os.path.dirname(os.path.dirname(HERE))
    args.load = args.load or os.path.join(os.path.dirname(os.path.abspath(args.release)) if args.release
                                          else os.path.join(top, "build-dev"), "bench", "churn_load")
    if os.geteuid() != 0:
        sys.exit("the soak needs root (unshare --pid)")
    args.out = os.path.abspath(args.out or tempfile.mkdtemp(prefix="taskwart-soak-"))
    if args.one:
        return one(args)
    if not (args.release or args.asan):
        sys.exit("give --release and/or --asan")
    runs = []
    for label, program, display in (("release", args.release, args.release_display),
                                    ("asan", args.asan, args.asan_display)):
        if program:
            runs.append(subprocess.Popen([sys.executable, os.path.abspath(__file__)] + sys.argv[1:] +
                                         ["--out", args.out, "--one", label, program, display],
                                         stdout=subprocess.PIPE))
    results = [json.loads(p.communicate()[0].decode().strip().splitlines()[-1]) for p in runs]
    for r in results:
        show(r)
    print(f"\nlogs: {args.out}")
    sys.exit(0 if all(not r["failures"] for r in results) else 1)


if __name__ == "__main__":
    main()
