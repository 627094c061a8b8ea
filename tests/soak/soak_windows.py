#!/usr/bin/python3
"""Windows coming and going for the soak: RATE top-level windows a second,
at most ALIVE at once, each living a random while. Many carry awkward
titles (long, UTF-8, control characters, invalid UTF-8, only a Latin-1
WM_NAME, none at all), some ask to be left off the task bar, and
_NET_WM_PID is right, missing or wrong. Live windows are renamed now and
then. A window asked to close (WM_DELETE_WINDOW) goes at once. A line
"created N" goes to standard output per 100 windows.

    soak_windows.py RATE ALIVE SEED
"""
import os
import random
import sys
import time

from Xlib import X, Xatom, display, error

LONG = "Fenster " + "lang " * 2000
TITLES = [
    "plain window", "", " ", LONG, "tab\there", "new\nline", "\x1b[31mred\x1b[0m", "Ärger mit Öl – 漢字 🚀",
    "\u202eright to left\u202c", "a) b (c", "%s%n%x", "Taskwart ", "\u0301\u0301 combining", "\x7f\x01\x02",
]
BAD_UTF8 = [b"\xff\xfe broken", b"half \xe6\xbc", b"\xc0\x80 overlong", b"ok \xed\xa0\x80 surrogate"]


class Windows:
    def __init__(self, seed):
        self.rnd = random.Random(seed)
        self.d = display.Display()
        self.screen = self.d.screen()
        self.atom = {n: self.d.intern_atom(n) for n in (
            "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
            "WM_PROTOCOLS", "WM_DELETE_WINDOW")}
        self.alive = {}  # window -> time it goes
        self.created = 0

    def set_title(self, w):
        r = self.rnd.random()
        if r < 0.15:
            w.change_property(self.atom["_NET_WM_NAME"], self.atom["UTF8_STRING"], 8, self.rnd.choice(BAD_UTF8))
        elif r < 0.25:
            w.change_property(Xatom.WM_NAME, Xatom.STRING, 8, bytes(range(0xa0, 0xff)))  # Latin-1 only
        elif r < 0.3:
            return  # no title at all
        else:
            title = self.rnd.choice(TITLES).encode("utf-8", "surrogatepass")
            w.change_property(self.atom["_NET_WM_NAME"], self.atom["UTF8_STRING"], 8, title)
            w.change_property(Xatom.WM_NAME, Xatom.STRING, 8, title[:200])

    def create(self):
        s = self.screen
        w = s.root.create_window(self.rnd.randrange(0, 1000), self.rnd.randrange(0, 800), self.rnd.randrange(1, 300),
                                 self.rnd.randrange(1, 200), 0, s.root_depth, X.InputOutput, X.CopyFromParent,
                                 background_pixel=s.white_pixel, event_mask=X.StructureNotifyMask)
        w.set_wm_class("soak-window", "SoakWindow")
        w.change_property(self.atom["WM_PROTOCOLS"], Xatom.ATOM, 32, [self.atom["WM_DELETE_WINDOW"]])
        self.set_title(w)
        r = self.rnd.random()
        if r < 0.5:
            w.change_property(self.atom["_NET_WM_PID"], Xatom.CARDINAL, 32, [os.getpid()])
        elif r < 0.7:
            w.change_property(self.atom["_NET_WM_PID"], Xatom.CARDINAL, 32,
                              [self.rnd.choice([0, 1, 2, 99999, 0x7fffffff, 0xffffffff])])
        if self.rnd.random() < 0.2:
            w.change_property(self.atom["_NET_WM_STATE"], Xatom.ATOM, 32, [self.atom["_NET_WM_STATE_SKIP_TASKBAR"]])
        if self.rnd.random() < 0.9:  # a few are never shown
            w.map()
        self.alive[w] = time.monotonic() + self.rnd.uniform(0.5, 20)
        self.created += 1
        if self.created % 100 == 0:
            print(f"created {self.created}", flush=True)

    def destroy(self, w):
        if self.alive.pop(w, None) is not None:
            w.destroy()

    def handle_events(self):
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type == X.ClientMessage and e.data[1][0] == self.atom["WM_DELETE_WINDOW"]:
                self.destroy(e.window)

    def step(self, alive_max):
        now = time.monotonic()
        for w in [w for w, t in self.alive.items() if t < now]:
            self.destroy(w)
        while len(self.alive) >= alive_max:
            self.destroy(min(self.alive, key=self.alive.get))
        self.create()
        if self.alive and self.rnd.random() < 0.3:
            self.set_title(self.rnd.choice(list(self.alive)))
        self.d.flush()
        self.handle_events()


def main():
    rate, alive_max, seed = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    windows = Windows(seed)
    while True:
        try:
            windows.step(alive_max)
        except error.XError as e:  # a window someone else destroyed
            print(f"X error: {e}", file=sys.stderr)
        time.sleep(1 / rate)


if __name__ == "__main__":
    main()
