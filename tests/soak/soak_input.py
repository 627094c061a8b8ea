"""Seeded random input on the program's windows through xdotool: clicks and
right-clicks on records and background, menu choices (views, sorts,
refresh, the Information, Settings and About dialogs, help), drags of
records, resizes and moves of the window, keys (Enter, Escape, arrows,
F1...), clicks into whatever window is active (the dialogs and boxes), and
now and then a restart of the window manager. Every action is logged with
its time, so a run can be followed and repeated with the same seed.

Exit is never chosen on purpose, but random keys in an open menu or box
may choose it; the namespace's init then starts the program again.
"""
import collections
import os
import random
import subprocess
import time

from Xlib import X, Xatom, display, error

KEYS = ["Return", "Escape", "Up", "Down", "Left", "Right", "F1", "Tab", "space", "Home", "End", "Prior", "Next"]

# Key sequences after a right-click. On the background menu: Information
# (i: About ü, Help h), Settings (second item), Refresh (e), View (a: i t n
# d f), Sort (s, three items); on a record's menu: Information (i), Switch
# to (u), End task (a, then a box).
MENU_CHOICES = [
    ["i", "udiaeresis"], ["i", "h"], ["Down", "Down", "Return"], ["e"],
    ["a", "i"], ["a", "t"], ["a", "n"], ["a", "d"], ["a", "f"],
    ["s", "Down", "Return"], ["s", "Down", "Down", "Return"], ["s", "Down", "Down", "Down", "Return"],
    ["u"], ["a", "Escape"], ["a", "Return"], ["Escape"], ["i"],
]


def x_env(display):
    return dict(os.environ, DISPLAY=display)


def xdo(env, *args, timeout=20):
    try:
        r = subprocess.run(["xdotool", *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return ""
    return r.stdout.decode(errors="replace").strip()


_last_main = [None]
_displays = {}


def is_main_window(d, w, shown=True):
    """Whether w is the main window, and shown (not iconified) if asked."""
    try:
        cls = w.get_wm_class() or ()
        name = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        return "taskwart" in cls and name is not None and name.value == b"Taskwart" and \
            (not shown or w.get_attributes().map_state == X.IsViewable)
    except error.XError:
        return False  # it went while we looked


def client_windows(d):
    root = d.screen().root
    clients = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
    return [d.create_resource_object("window", w) for w in clients.value] if clients else root.query_tree().children


def main_window_in(d):
    """The program's main window among the window manager's clients (or
    the root's children while no window manager runs), as a decimal id."""
    if _last_main[0] is not None and is_main_window(d, d.create_resource_object("window", _last_main[0])):
        return str(_last_main[0])
    for w in client_windows(d):
        if is_main_window(d, w):
            _last_main[0] = w.id
            return str(w.id)
    return None


def iconified_main_window(env):
    """The main window while the window manager keeps it iconified: a
    random click may hit the minimize button of its title bar."""
    d = xdisplay(env)
    try:
        return next((str(w.id) for w in client_windows(d) if is_main_window(d, w, shown=False)), None)
    except error.XError:
        return None


def find_main_window(env, wait):
    """The program's main window (title exactly "Taskwart", class taskwart).
    Looked up through Xlib: xdotool's search gives up when a window goes
    while it walks the tree, and here windows come and go all the time."""
    until = time.monotonic() + wait
    d = xdisplay(env)
    while True:
        try:
            wid = main_window_in(d)
        except error.XError:
            wid = None
        if wid is not None or time.monotonic() > until:
            return wid
        time.sleep(0.5)


def xdisplay(env):
    """One connection per display, kept: each xdotool run costs a process
    start, which on a loaded machine is a good part of an action."""
    d = _displays.get(env["DISPLAY"])
    if d is None:
        d = _displays[env["DISPLAY"]] = display.Display(env["DISPLAY"])
    return d


def describe_windows(env):
    """The program's windows as the screen has them: every window of class
    taskwart among the root's children and their children (frames hold
    the clients), mapped or not, with its title and place; popup menus and
    drag images are override-redirect windows of the root. Through Xlib,
    as wmctrl and xwininfo give up when a window goes while they look."""
    d = xdisplay(env)
    lines = []

    def visit(w, depth):
        try:
            cls = w.get_wm_class() or ()
            attrs = w.get_attributes()
            if "taskwart" in cls:
                name = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
                g = geometry(env, str(w.id))
                state = {X.IsViewable: "viewable", X.IsUnmapped: "unmapped"}.get(attrs.map_state, "unviewable")
                lines.append(f"{w.id:#x} {state}{' override-redirect' if attrs.override_redirect else ''} "
                             f"{g} {name.value.decode(errors='replace') if name else ''!r}")
            if depth < 2:
                for child in w.query_tree().children:
                    visit(child, depth + 1)
        except error.XError:
            pass  # it went while we looked

    visit(d.screen().root, 0)
    return "\n".join(lines) + "\n"


def geometry(env, wid):
    """(x, y, width, height) of a window on the screen, or None."""
    d = xdisplay(env)
    try:
        w = d.create_resource_object("window", int(wid))
        g = w.get_geometry()
        at = d.screen().root.translate_coords(w, 0, 0)
        return at.x, at.y, g.width, g.height
    except (error.XError, ValueError):
        return None


def active_window(env):
    d = xdisplay(env)
    try:
        active = d.screen().root.get_full_property(d.intern_atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
    except error.XError:
        return None
    return str(active.value[0]) if active and active.value and active.value[0] else None


class RandomInput:
    def __init__(self, env, seed, log_path, wm):
        self.env, self.rnd, self.wm = env, random.Random(seed), wm
        self.logf = open(log_path, "w", encoding="utf-8")
        self.recent = collections.deque(maxlen=200)
        self.t0 = time.monotonic()
        self.count = 0
        self.kinds = collections.Counter()
        self.wm_restarts = 0
        self.closed_wall = None

    def log(self, text):
        line = f"{time.monotonic() - self.t0:8.2f} {text}"
        self.kinds[text.split(":")[0].split(" (")[0]] += 1
        self.recent.append(line)
        self.logf.write(line + "\n")
        self.logf.flush()
        if text.startswith("close"):
            self.closed_wall = time.time()

    def dump(self, path, last):
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(list(self.recent)[-last:]) + "\n")

    def point_in(self, wid):
        g = geometry(self.env, wid)
        if g is None:
            return None
        x, y, w, h = g
        return x + self.rnd.randrange(max(w, 1)), y + self.rnd.randrange(max(h, 1))

    def do(self, what, *args):
        self.count += 1
        self.log(f"{what}: xdotool {' '.join(args)}")
        xdo(self.env, *args)

    def right_click_menu(self, wid):
        p = self.point_in(wid)
        if p is None:
            return
        keys = self.rnd.choice(MENU_CHOICES)
        self.do("menu", "mousemove", str(p[0]), str(p[1]), "click", "3", "sleep", "0.4", "key", "--delay", "150",
                *keys)

    def click(self, wid):
        p = self.point_in(wid)
        if p is None:
            return
        clicks = self.rnd.choice(["1", "1", "2"])
        self.do("click", "mousemove", str(p[0]), str(p[1]), "click", "--repeat", clicks, "--delay", "80", "1")

    def drag(self, wid):
        a, b = self.point_in(wid), self.point_in(wid)
        if a is None or b is None:
            return
        button = self.rnd.choice(["1", "2"])
        mid = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
        end = ["key", "Escape"] if self.rnd.random() < 0.2 else []
        self.do("drag", "mousemove", str(a[0]), str(a[1]), "mousedown", button, "mousemove", str(a[0] + 12),
                str(a[1] + 12), "sleep", "0.2", "mousemove", str(mid[0]), str(mid[1]), "sleep", "0.2", "mousemove",
                str(b[0]), str(b[1]), "sleep", "0.2", *end, "mouseup", button)

    def resize(self, wid):
        if self.rnd.random() < 0.2:
            self.count += 1
            self.log(f"maximize: wmctrl -i -r {wid} -b toggle,maximized_vert,maximized_horz")
            subprocess.run(["wmctrl", "-i", "-r", wid, "-b", "toggle,maximized_vert,maximized_horz"], env=self.env,
                           timeout=20)
            return
        w, h = self.rnd.randrange(60, 1200), self.rnd.randrange(40, 1000)
        x, y = self.rnd.randrange(0, 900), self.rnd.randrange(0, 800)
        self.do("resize", "windowsize", wid, str(w), str(h), "windowmove", wid, str(x), str(y))

    def keys(self, _wid):
        keys = [self.rnd.choice(KEYS) for _ in range(self.rnd.randrange(1, 4))]
        self.do("keys", "key", "--delay", "100", *keys)

    def active_window(self, _wid):
        """Clicks and keys into whatever is active: a dialog, a box, the help."""
        active = active_window(self.env)
        if not active:
            return
        p = self.point_in(active)
        if p is None:
            return
        key = self.rnd.choice(KEYS + ["Tab", "space"])
        self.do("active", "mousemove", str(p[0]), str(p[1]), "click", "1", "key", key)

    def restart_wm(self, _wid):
        self.count += 1
        self.wm_restarts += 1
        self.log(f"window manager restart (openbox pid {self.wm.pid})")
        self.wm.kill()
        self.wm.wait()
        time.sleep(self.rnd.uniform(0.2, 2))
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

    def play(self, seconds):
        actions = [(self.right_click_menu, 30), (self.click, 15), (self.drag, 10), (self.resize, 6),
                   (self.keys, 20), (self.active_window, 15), (self.restart_wm, 0.3)]
        funcs, weights = zip(*actions)
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            wid = find_main_window(self.env, 10)
            if wid is None:
                iconified = iconified_main_window(self.env)
                if iconified:
                    self.log("the main window is iconified: activated again")
                    xdo(self.env, "windowactivate", iconified)
                wid = find_main_window(self.env, 110)
            if wid is None:
                self.log("the main window is gone for 120 s")
                return
            self.rnd.choices(funcs, weights)[0](wid)
            time.sleep(self.rnd.uniform(0.05, 0.5))
