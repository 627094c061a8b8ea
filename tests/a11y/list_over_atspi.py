#!/usr/bin/python3
"""The running program's list as a screen reader reads it over AT-SPI.

    dbus-run-session -- /usr/bin/python3 tests/a11y/list_over_atspi.py build/taskwart

Needs an X server (DISPLAY), a session bus (the accessibility bus is
started on demand through it), python3-pyatspi and root (the program runs
in a PID namespace of its own, so that it lists exactly the processes this
test starts there: a holder shell, the program and a probe process).

Checks, from outside the program:
  * the list read over AT-SPI holds one item per process of the namespace,
    named by the program and described with its PID;
  * starting and ending the probe process is followed: the list read again
    matches. The children-changed events that came meanwhile are printed;
    they are not required, as events are now and then not delivered to
    this reader (the events themselves are checked in process, by
    tests/qt/container_accessible_test.cpp).
Exits 77 (skipped) when the environment lacks what it needs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

DEADLINE = 120  # seconds for each wait; the program refreshes every 2 s
PROBE = "a11yprobe"


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(77)


def fail(why):
    print(f"FAILED: {why}")
    sys.exit(1)


def profile_line(app, key, value):
    text = f"{app} {key} {value.hex() if value else '-'}"
    return f"{text} {zlib.crc32(text.encode()):08x}\n"


def write_profile(config):
    """Name view, refreshed every 2 s (the fastest), process-list mode."""
    settings = bytes(36) + (2).to_bytes(4, "little") + bytes(4) + (2).to_bytes(4, "little") + bytes(8)
    folder = os.path.join(config, "taskwart")
    os.makedirs(folder)
    with open(os.path.join(folder, "Wart.INI"), "w") as f:
        f.write("TASKWART-PROFILE 1\n")
        f.write(profile_line("Taskwart", "Settings", settings))
        f.write("END 1\n")


HOLDER = r"""
cp /bin/sleep "$WORK/%(probe)s"
"$PROGRAM" &
while read -r cmd < "$WORK/fifo"; do
  case $cmd in
    start) "$WORK/%(probe)s" 1000 & probe=$! ;;
    stop) kill "$probe"; wait "$probe" ;;
  esac
done
""" % {"probe": PROBE}


class Namespace:
    """The holder shell in a PID namespace; the program and the probe run there."""

    def __init__(self, program, work, env):
        self.work = work
        os.mkfifo(os.path.join(work, "fifo"))
        env = dict(env, WORK=work, PROGRAM=program)
        self.proc = subprocess.Popen(["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
                                      "sh", "-c", HOLDER], env=env)
        self.ns = None
        end = time.monotonic() + 10
        while self.ns is None and time.monotonic() < end:
            self.ns = self.find_ns()
            time.sleep(0.1)
        if self.ns is None:
            fail("the PID namespace did not come up (unshare needs root)")

    def find_ns(self):
        for pid in children_of(self.proc.pid):
            ns = os.readlink(f"/proc/{pid}/ns/pid")
            if ns != os.readlink("/proc/self/ns/pid"):
                return ns
        return None

    def tell(self, cmd):
        with open(os.path.join(self.work, "fifo"), "w") as f:
            f.write(cmd + "\n")

    def pids(self):
        """Every process of the namespace, by its PID there, with its name."""
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{entry}/ns/pid") != self.ns:
                    continue
                with open(f"/proc/{entry}/status") as f:
                    status = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
            except OSError:
                continue  # ended meanwhile
            found[int(status["NSpid"].split()[-1])] = status["Name"]
        return found

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


class Reader:
    """What a screen reader sees: the program's list over AT-SPI, and its events."""

    def __init__(self, pyatspi, glib):
        self.pyatspi = pyatspi
        self.glib = glib
        self.events = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:children-changed")

    def on_event(self, event):
        try:
            child = event.any_data
            name = child.name if child is not None else ""
        except Exception:  # the child may be gone already
            name = ""
        self.events.append((event.type.minor, name))

    def pump(self, seconds):
        """Lets events come in for a while."""
        loop = self.glib.MainLoop()
        self.glib.timeout_add(int(seconds * 1000), loop.quit)
        loop.run()

    def find_list(self):
        roles = (self.pyatspi.ROLE_LIST, self.pyatspi.ROLE_TABLE)
        for app in self.pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "taskwart":
                continue
            found = self.pyatspi.findDescendant(app, lambda a: a.getRole() in roles and a.name == "Taskwart")
            if found is not None:
                return found
        return None

    def items(self, lst):
        """PID -> name of every item, from its description."""
        read = {}
        for i in range(lst.childCount):
            item = lst.getChildAtIndex(i)
            if item is None:
                continue
            m = re.search(r"PID: (\d+)", item.description)
            if m is None:
                fail(f"item {i} ({item.name!r}) has no PID in its description {item.description!r}")
            read[int(m.group(1))] = item.name
        return read


def wait_for(what, check):
    """Polls check() (None when satisfied, else what is wrong) until the deadline."""
    end = time.monotonic() + DEADLINE
    wrong = check()
    while wrong is not None and time.monotonic() < end:
        wrong = check()
    if wrong is not None:
        fail(f"{what} within {DEADLINE} s: {wrong}")


def compare(reader, ns, lst):
    reader.pump(0.5)
    expected = ns.pids()
    try:
        read = reader.items(lst())
    except reader.glib.GError as e:
        # The bridge may register the application anew while we read (its
        # objects then answer "no longer exists"): find the list again.
        return f"reading the list failed: {e.message}"
    if set(read) == set(expected):
        return None
    return f"over AT-SPI {sorted(read.items())}, in the namespace {sorted(expected.items())}"


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        skip("needs DISPLAY and a session bus (scripts/test starts them)")
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        skip("needs root and unshare for a PID namespace")
    try:
        import pyatspi
        from gi.repository import GLib
    except ImportError:
        skip("python3-pyatspi is not installed")

    work = tempfile.mkdtemp(prefix="taskwart-a11y-")
    config = os.path.join(work, "config")
    write_profile(config)
    env = dict(os.environ, XDG_CONFIG_HOME=config, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               HELP=os.path.join(os.path.dirname(program)))
    env.pop("QT_QPA_PLATFORM", None)
    reader = Reader(pyatspi, GLib)
    ns = Namespace(program, work, env)
    try:
        found = None

        def listed():
            nonlocal found
            reader.pump(0.5)
            found = reader.find_list()
            return None if found is not None else "no list named Taskwart in an application named taskwart"

        def lst():
            """The list as last found; found again when it has gone stale."""
            nonlocal found
            try:
                found.childCount
            except reader.glib.GError:
                found = reader.find_list() or found
            return found

        wait_for("the program's list did not show on the accessibility bus", listed)
        wait_for("the list did not match the namespace's processes", lambda: compare(reader, ns, lst))

        reader.events.clear()
        ns.tell("start")
        wait_for("the list with the probe did not match", lambda: compare(reader, ns, lst))
        if PROBE not in reader.items(lst()).values():
            fail(f"no item named {PROBE} after it started")
        print(f"children-changed events after the start: {reader.events}")

        reader.events.clear()
        ns.tell("stop")
        wait_for("the list without the probe did not match", lambda: compare(reader, ns, lst))
        if PROBE in reader.items(lst()).values():
            fail(f"{PROBE} still listed after it ended")
        print(f"children-changed events after the end: {reader.events}")
        print("ok: the list over AT-SPI follows the program's refreshes")
        return 0
    finally:
        ns.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
