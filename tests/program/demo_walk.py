#!/usr/bin/python3
"""The demo: the whole wizard against the simulated router, walked as a user walks it, with a
screenshot of the window at each step.

  demo_walk.py OUT_DIR --program PATH --routersim PATH [--lang=-GE] [--display=:0]

Builds the lab "demo" (a PC that gets its address from the router, a router that detects
PPPoE), runs the wizard there in the chosen language, on the given X display or on a virtual
screen of its own, and clicks and types
its way from the first page to the closing view: PPPoE with a user name and password, a
wireless network with a WPA key. Every step is found by what a screen reader hears, in the
window's language. The screenshots land in OUT_DIR, numbered in the order of the steps."""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
LAB = os.path.join(SOURCE, "lab", "quvo-lab")
LAB_NAME = "demo"


def caption(s, picture, slot):
    """The name a box gets from its caption on the panel's picture ("Password:" -> Password)."""
    return " ".join(s.texts.slots(picture)[slot].split()).rstrip(":").strip()


class Walk:
    def __init__(self, session, out):
        self.s, self.out, self.count = session, out, 0

    def shot(self, name):
        """Saves the main window as it is now."""
        time.sleep(0.8)  # let the page paint
        frames = [n for n in self.s.showing() if n.depth == 0 and n.width == 720]
        self.count += 1
        path = os.path.join(self.out, f"{self.count:02d}-{name}.png")
        root = path + ".root.png"
        self.s.screenshot(root)
        if frames:
            f = frames[0]
            subprocess.run(["convert", root, "-crop", f"{f.width}x{f.height}+{f.x}+{f.y}",
                            "+repage", path], check=True)
            os.remove(root)
        else:
            os.replace(root, path)
        print(f"  {os.path.basename(path)}")

    def next(self, timeout=60):
        from wizard_run import wait_until
        name = self.s.texts["BTNNEXT"]
        wait_until("Next is enabled", lambda: (lambda n: n is not None and n.enabled)(
            self.s.find(name, "push button")), timeout)
        self.s.click(name, "push button")

    def fill(self, name, text):
        node = self.s.wait_for(name, None, 15)
        self.s.click_at(*node.centre())
        self.s.xdotool("key", "ctrl+a", "BackSpace")
        self.s.type_text(text)


def walk(s, out):
    w = Walk(s, out)
    t = s.texts
    w.shot("install-step-1")
    w.next(), s.wait_for(t["IDP2MSG"]), w.shot("install-step-2")
    w.next(), s.wait_for(t["IDP3MSG"]), w.shot("install-step-3")
    w.next(), s.wait_for(t["IDSTEP4MSG"]), w.shot("detection")
    s.wait_for(t["ISWAN1PL"], timeout=60)
    s.wait_for(caption(s, "ISWAN1PL", 6), "radio button")
    w.shot("wan-type-choice")
    w.next(), s.wait_for(t["ISPPPOEPL"])
    w.fill(caption(s, "ISPPPOEPL", 2), "home@isp.example")
    w.fill(caption(s, "ISPPPOEPL", 3), "dsl secret")
    w.shot("pppoe-fields")
    w.next(), s.wait_for(t["ISWLANPL"], timeout=30)
    w.fill(caption(s, "ISWLANPL", 2), "Quvo Home")
    # A list is heard by its current item: the security list is the one that is not the
    # channel number.
    from wizard_run import wait_until
    security = wait_until("the security list", lambda: next(
        (n for n in s.showing() if n.role == "combo box" and not n.name.isdigit()), None), 15)
    s.click_at(*security.centre())
    s.xdotool("key", "--delay", "80", "Home", "Down", "Down", "Return")
    w.fill(caption(s, "WPAKEY", 0), "correct horse battery")
    w.shot("wireless")
    w.next(), s.wait_for(t["ISP4MSG1"]), w.shot("confirmation")
    w.next(), s.wait_for(t["ISP4MSG2"]), w.shot("sending")
    s.wait_for(t["NSP1MSG"], timeout=120), w.shot("status-check")
    s.wait_for(t["NSP2MSG"], timeout=90), w.shot("closing-view")


def outer(args):
    subprocess.run([LAB, "down", LAB_NAME], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    command = [LAB, "run", LAB_NAME, "--pc", "dhcp", "--routersim", args.routersim,
               "--sim-arg", "--detect", "--sim-arg", "pppoe", "--",
               sys.executable, os.path.abspath(__file__), args.out, "--inside",
               "--program", args.program, "--routersim", args.routersim, f"--lang={args.lang}",
               f"--display={args.display}"]
    # The inner run checks that it has a mount namespace of its own before it mounts.
    env = dict(os.environ, QUVO_PROGRAM_OUTER_MNT=os.readlink("/proc/self/ns/mnt"))
    return subprocess.run(command, env=env).returncode


def inner(args):
    sys.path.insert(0, HERE)
    from wizard_run import Session

    out = os.path.abspath(args.out)
    workdir = os.path.join(out, "run")
    shutil.rmtree(workdir, ignore_errors=True)
    session = Session(args.program, SOURCE, workdir, LAB_NAME, args.lang,
                      display=args.display or None)
    try:
        session.start()
        walk(session, out)
        print(f"The wizard reached its closing view; screenshots are in {out}")
        return 0
    except Exception as e:
        print(f"The demo stopped: {e}")
        print(session.program_output()[-2000:])
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--program", required=True)
    p.add_argument("--routersim", required=True)
    p.add_argument("--lang", default="")
    p.add_argument("--display", default="")
    p.add_argument("--inside", action="store_true")
    a = p.parse_args()
    sys.exit(inner(a) if a.inside else outer(a))
