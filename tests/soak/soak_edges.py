#!/usr/bin/python3
"""The soak's first step: the edges of the program's life on its display.

Rounds, seeded, each with the program started afresh on the build's own
Xvfb with openbox and the profile of the rounds before:

- early: SIGTERM at a random moment in the first 0.6 s after the program
  took the signal over (SigCgt; before that, while the dynamic loader
  runs, the signal's default action is all there is);
- stopped: the window shown, the X server stopped (SIGSTOP), SIGTERM while
  it does not answer, the server resumed after the program ended or after
  the limit;
- pause: the X server stopped for 0.2 to 2 s while the program runs, then
  resumed; the program must still be there and end at SIGTERM;
- double: two SIGINTs as soon as the first was delivered (a double Ctrl+C).

Each must end with exit code 0 within EXIT_WAIT seconds, and the stored
settings must never hold the place 0,0 0x0 nor lose the view and interval
stored before the rounds.

    tests/soak/soak_edges.py PROGRAM DISPLAY ROUNDS [--seed N] [--out DIR]
"""
import argparse
import json
import os
import random
import signal
import struct
import subprocess
import sys
import tempfile
import time

from soak_input import find_main_window, x_env

EXIT_WAIT = 20
WINDOW_WAIT = 180
KINDS = ("early", "stopped", "pause", "double")


def stored_settings(config):
    """(x, y, cx, cy, view, delay) of the stored record, or None."""
    try:
        with open(os.path.join(config, "taskwart", "Wart.INI")) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[:2] == ["Taskwart", "Settings"]:
                    raw = bytes.fromhex(parts[2])
                    _, cy, cx, y, x = struct.unpack_from("<5i", raw)
                    view, _, delay = struct.unpack_from("<3I", raw, 36)
                    return (x, y, cx, cy, view, delay & 0xFFFF)
    except (OSError, ValueError, struct.error):
        pass
    return None


def has_signal(pid, fields, signo):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(fields) and (int(line.split()[1], 16) >> (signo - 1)) & 1:
                    return True
    except OSError:
        pass
    return False


def pending(pid, signo):
    return has_signal(pid, ("SigPnd:", "ShdPnd:"), signo)


def catches(pid, signo):
    return has_signal(pid, ("SigCgt:",), signo)


def wait_exit(proc, limit):
    try:
        return proc.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        return None


def wait_window(env, proc):
    end = time.monotonic() + WINDOW_WAIT
    while time.monotonic() < end and proc.poll() is None:
        if find_main_window(env, 1):
            return True
    return False


def one_round(kind, rng, program, env, xvfb, log):
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=log)
    stopped = False
    try:
        if kind == "early":
            end = time.monotonic() + WINDOW_WAIT
            while not catches(proc.pid, signal.SIGTERM) and proc.poll() is None and time.monotonic() < end:
                time.sleep(0.001)
            time.sleep(rng.uniform(0, 0.6))
            proc.send_signal(signal.SIGTERM)
        else:
            if not wait_window(env, proc):
                return "the window did not appear"
            if kind == "stopped":
                xvfb.send_signal(signal.SIGSTOP)
                stopped = True
                time.sleep(rng.uniform(0, 1))
                proc.send_signal(signal.SIGTERM)
            elif kind == "pause":
                xvfb.send_signal(signal.SIGSTOP)
                time.sleep(rng.uniform(0.2, 2))
                xvfb.send_signal(signal.SIGCONT)
                if proc.poll() is not None:
                    return f"ended while the display was stopped ({proc.returncode})"
                if not wait_window(env, proc):
                    return "the window was gone after the display came back"
                proc.send_signal(signal.SIGTERM)
            else:
                proc.send_signal(signal.SIGINT)
                end = time.monotonic() + EXIT_WAIT
                while pending(proc.pid, signal.SIGINT) and time.monotonic() < end:
                    pass
                proc.send_signal(signal.SIGINT)
        rc = wait_exit(proc, EXIT_WAIT)
        if rc is None:
            return f"still running {EXIT_WAIT} s after the signal"
        return None if rc == 0 else f"ended with {rc}"
    finally:
        if stopped:
            xvfb.send_signal(signal.SIGCONT)
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def run_edges(program, env, xvfb, rounds, seed, out):
    """Runs the rounds on a display that is up (xvfb: its Popen); returns
    a summary with the failures."""
    rng = random.Random(seed)
    config = env["XDG_CONFIG_HOME"]
    log = open(os.path.join(out, "edges-stderr.txt"), "w")
    # A first start and close stores the settings the rounds must keep.
    first = one_round("double", rng, program, env, xvfb, log)
    before = stored_settings(config)
    results, failures = [], []
    if first or not before:
        failures.append(f"the first start and end: {first or 'no settings stored'}")
    for i in range(rounds if not failures else 0):
        kind = rng.choice(KINDS)
        t0 = time.monotonic()
        why = one_round(kind, rng, program, env, xvfb, log)
        now = stored_settings(config)
        if not why and (now is None or now[:4] == (0, 0, 0, 0) or now[4:] != before[4:]):
            why = f"stored settings now {now}, before the rounds {before}"
        results.append({"round": i, "kind": kind, "seconds": round(time.monotonic() - t0, 2), "failure": why})
        if why:
            failures.append(f"round {i} ({kind}): {why}")
    with open(os.path.join(out, "edges.json"), "w") as f:
        json.dump(results, f, indent=1)
    kinds = {k: sum(1 for r in results if r["kind"] == k) for k in KINDS}
    return {"edge_rounds": len(results), "edge_kinds": kinds, "edge_failures": failures}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("program")
    ap.add_argument("display")
    ap.add_argument("rounds", type=int)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default=None)
    args = ap.parse_args()
    from soak import program_env, start_x
    out = os.path.abspath(args.out or tempfile.mkdtemp(prefix="taskwart-edges-"))
    os.makedirs(out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="taskwart-edges-home-")
    env, _ = program_env(args.display, home)
    xvfb, wm = start_x(args.display, out)
    try:
        r = run_edges(os.path.abspath(args.program), env, xvfb, args.rounds, args.seed, out)
    finally:
        for p in (wm, xvfb):
            p.send_signal(signal.SIGCONT)
            p.terminate()
            p.wait()
        subprocess.run(["rm", "-rf", home])
    print(json.dumps(r))
    sys.exit(1 if r["edge_failures"] else 0)


if __name__ == "__main__":
    main()
