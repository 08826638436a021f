#!/usr/bin/python3
"""Whole-run benchmark: the real wizard in a lab, driven as the real-program runs drive it,
from the click that starts the router detection to the closing view, with an open network
("Disable") and with WPA-PSK.

  full_run.py --program PATH --routersim PATH [--rounds N]

What counts is the program's own time: each stretch from a click on Next to the moment the
step has ended (the next Next is enabled, or the closing view is heard); the time the driver
takes to type between steps is left out. That time is divided by the sum of the fixed waits on
the path (detection 3.5 s, connection-type reading 1.5 s, channel page 1 s, sending 13 s or
36 s, network check 3.2 s: 22.2 s and 45.2 s); goal 1.03 or less. Also the program's CPU time
over the wall time while it waits (goal 2 % or less; measured over the sending, restart and
network check of a run watched only through the router's request log, since every question a
screen reader asks costs the program time) and its peak resident memory. The router is
back 4 s after its restart command, within the wizard's 5 s wait after it. Needs root."""

import argparse
import os
import shutil
import sys
import time

from lab_program import (QUICK_ROUTER, SOURCE, cpu_seconds, in_pc, lab_down, lab_up, peak_kib,
                         sim_start)

LAB_NAME = "bfull"
PATHS = {"Disable": (0, 22.2), "WPA-PSK": (2, 45.2)}


def one_run(program, security, poll):
    import pyatspi
    from wizard_run import Session, wait_until

    workdir = os.path.join("/tmp", "quvo-bench-full")
    shutil.rmtree(workdir, ignore_errors=True)
    s = Session(program, SOURCE, workdir, LAB_NAME)
    try:
        s.start()
        t = s.texts
        next_name = t["BTNNEXT"]

        def enabled_next():
            node = s.find(next_name, "push button")
            return node if node is not None and node.enabled else None

        def until_enabled(node):
            # Only the button's own state is asked, so the end of a step is seen within
            # about a millisecond.
            wait_until("Next is enabled",
                       lambda: node.acc.getState().contains(pyatspi.STATE_ENABLED), 120, poll / 5)

        for text in ("IDP2MSG", "IDP3MSG", "IDSTEP4MSG"):
            s.click(next_name, "push button") if text != "IDSTEP4MSG" else None
            if text != "IDSTEP4MSG":
                s.wait_for(t[text])
        program_time = 0.0
        pid = s.wizard.pid
        cpu_start = cpu_seconds(pid)

        # Detection, hand-over and the connection-type reading.
        install_next = wait_until("Next", enabled_next, 15)
        x, y = install_next.centre()
        start = time.monotonic()
        s.xdotool("mousemove", str(x), str(y), "click", "1")
        wait_until("the connection type", lambda: s.find(t["ISSTEP1MSG"]), 60, poll)
        internet_next = wait_until("the page's Next", lambda: s.find(next_name, "push button"),
                                   60, poll)
        until_enabled(internet_next)
        program_time += time.monotonic() - start

        def step(until):
            nonlocal program_time
            # Apart from the click before, as a user's are: two quick clicks make a double
            # click, which counts once.
            time.sleep(0.6)
            begin = time.monotonic()
            s.xdotool("click", "1")  # the mouse still rests on Next
            time.sleep(0.05)
            until()
            program_time += time.monotonic() - begin

        x, y = internet_next.centre()
        s.xdotool("mousemove", str(x), str(y))
        # Dynamic IP is detected: Next passes its fields, on to the wireless settings.
        step(lambda: (wait_until("the wireless step", lambda: s.find(t["ISWLANPL"]), 30, poll),
                      until_enabled(internet_next)))
        if security:
            node = wait_until("the security list", lambda: next(
                (n for n in s.showing() if n.role == "combo box" and not n.name.isdigit()),
                None), 15)
            s.click_at(*node.centre())
            s.xdotool("key", "--delay", "80", "Home", *(["Down"] * security), "Return")
            key = " ".join(t.slots("WPAKEY")[0].split()).rstrip(":").strip()
            box = s.wait_for(key, None, 10)
            s.click_at(*box.centre())
            s.type_text("a good passphrase")
            s.xdotool("mousemove", str(x), str(y))
        step(lambda: (wait_until("the confirmation", lambda: s.find(t["ISP4MSG1"]), 30, poll),
                      until_enabled(internet_next)))
        if poll >= 0.5:
            program_time = 0.0
            # The long stretch (sending, restart, network check) is watched through the
            # router's request log alone, so no question of a screen reader costs the
            # program time while it waits; only then is the closing view looked for.
            wait_cpu = cpu_seconds(pid)
            step(lambda: wait_until("the network check's status read", lambda: any(
                r.line() == "GET /quvo.htm?rc=&rf=0020 HTTP/1.0" for r in s.requests()),
                150, 0.05))
            wait_cpu = cpu_seconds(pid) - wait_cpu
            wait_wall = program_time  # only this stretch is timed in a quiet run
            wait_until("the closing view", lambda: s.find(t["NSP2MSG"]), 30, poll)
            return wait_wall, wait_wall, wait_cpu, peak_kib(pid)
        step(lambda: wait_until("the closing view", lambda: s.find(t["NSP2MSG"]), 150, poll))
        wall = time.monotonic() - start
        cpu = cpu_seconds(pid) - cpu_start
        return program_time, wall, cpu, peak_kib(pid)
    finally:
        s.stop()


def inner(args):
    """One run, in the lab's PC namespace; prints its figures as one line."""
    security, _ = PATHS[args.one]
    print("result", *one_run(args.program, security, args.poll), flush=True)
    return 0


def measure(args, name, poll):
    sim_start(LAB_NAME, QUICK_ROUTER)
    out = in_pc(LAB_NAME, __file__, ["--inside", "--one", name, "--poll", str(poll),
                                     "--program", args.program, "--routersim", args.routersim],
                capture_output=True, text=True)
    line = next((ln for ln in out.stdout.splitlines() if ln.startswith("result ")), None)
    if line is None:
        print(out.stdout[-3000:], out.stderr[-3000:])
        raise SystemExit(1)
    return [float(v) for v in line.split()[1:]]


def outer(args):
    # Each run is a process of its own (the accessibility library binds to the first bus it
    # sees), in one lab whose simulator starts afresh for every run.
    lab_up(LAB_NAME, args.routersim)
    results, quiet = {}, {}
    try:
        for name in PATHS:
            # Timed runs watch the window closely (every 5 ms), so the end of each step is
            # seen at once. Every question a screen reader asks costs the program CPU time,
            # so its CPU share is taken from a quiet run: the sending, restart and network
            # check (the long wait) watched through the router's request log alone.
            for _ in range(args.rounds):
                results.setdefault(name, []).append(measure(args, name, 0.005))
            quiet[name] = measure(args, name, 0.5)
    finally:
        lab_down(LAB_NAME)
    print(f"{'path':9} {'waits s':>8} {'program s':>10} {'ratio':>7} {'worst':>7} "
          f"{'CPU/wall':>9} {'peak MiB':>9}")
    for name, (_, waits) in PATHS.items():
        runs = results[name]
        mean = sum(r[0] for r in runs) / len(runs)
        worst = max(r[0] for r in runs)
        cpu = quiet[name][2] / quiet[name][1]
        peak = max(r[3] for r in runs + [quiet[name]]) / 1024
        print(f"{name:9} {waits:8.1f} {mean:10.2f} {mean / waits:7.3f} {worst / waits:7.3f} "
              f"{100 * cpu:8.2f}% {peak:9.1f}")
    return 0


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--routersim", required=True)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--inside", action="store_true")
    p.add_argument("--one", choices=list(PATHS))
    p.add_argument("--poll", type=float, default=0.005)
    a = p.parse_args()
    if os.geteuid() != 0:
        sys.exit("the whole-run benchmark builds a network lab and needs root")
    sys.exit(inner(a) if a.inside else outer(a))
