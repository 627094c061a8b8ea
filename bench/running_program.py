#!/usr/bin/env python3
"""CPU time per timer refresh and resident memory of the running program.

Starts a virtual X server with a window manager, N sleeping processes of
its own, and Taskwart on a fresh profile (icon view, 5-second interval).
After the window is up it reads the program's CPU time over a number of
refreshes, then times `ps -e -o pid,ppid,nlwp,pri,comm` in the same run.

    python3 bench/running_program.py build/taskwart [N] [seconds]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")

def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

def main():
    program = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    delay = 5
    config = tempfile.mkdtemp(prefix="taskwart-bench-")
    procs = []
    try:
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        os.close(w)
        display = ":" + os.read(r, 16).decode().strip()
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config)
        procs.append(subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL))
        sleepers = [subprocess.Popen(["sleep", "10000"]) for _ in range(n)]
        procs.extend(sleepers)
        app = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
        procs.append(app)
        time.sleep(8)  # window shown, first refreshes done
        cpu0 = cpu_seconds(app.pid)
        time.sleep(seconds)
        cpu1 = cpu_seconds(app.pid)
        refreshes = seconds / delay
        per_refresh_ms = (cpu1 - cpu0) * 1000 / refreshes
        rss = rss_kib(app.pid)

        runs = 10
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        for _ in range(runs):
            subprocess.run(["ps", "-e", "-o", "pid,ppid,nlwp,pri,comm"], stdout=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        ps_ms = ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000 / runs
        total = len(os.listdir("/proc")) and sum(1 for d in os.listdir("/proc") if d.isdigit())
        print(f"processes on the machine: {total}")
        print(f"taskwart CPU per refresh (painting included): {per_refresh_ms:.1f} ms "
              f"= {per_refresh_ms * 1000 / total:.1f} us per process")
        print(f"ps -e -o pid,ppid,nlwp,pri,comm CPU: {ps_ms:.1f} ms = {ps_ms * 1000 / total:.1f} us per process")
        print(f"ratio taskwart/ps: {per_refresh_ms / ps_ms:.2f}")
        print(f"taskwart resident memory: {rss / 1024:.1f} MiB")
    finally:
        for p in reversed(procs):
            p.kill()
        for p in procs:
            p.wait()
        shutil.rmtree(config, ignore_errors=True)

if __name__ == "__main__":
    main()
