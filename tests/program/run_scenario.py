#!/usr/bin/python3
"""Runs one scenario of scenarios.py with the real wizard in its own lab.

  run_scenario.py ID --program PATH --routersim PATH --workdir DIR [--user NAME] [--table FILE]

Builds the lab "p<ID>" (lab/quvo-lab run: up, the inner run in the PC namespace, always
down) and runs the scenario there on its own X screen and buses. Exits 0 when every step and
the request log are as expected, 1 otherwise (after printing what was heard, the request log
and the program's output), and 77 when it cannot run here (not root, a tool missing).
--user runs the program as that user, --table takes the scenario from another table file."""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
LAB = os.path.join(SOURCE, "lab", "quvo-lab")
SKIP = 77


def skip_reason():
    if os.geteuid() != 0:
        return "the lab needs root"
    for tool in ("Xvfb", "xdotool", "dbus-daemon", "dbus-send", "import"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if not os.access("/usr/libexec/at-spi-bus-launcher", os.X_OK):
        return "at-spi2-core is not installed"
    try:
        import pyatspi  # noqa: F401
        import Xlib  # noqa: F401
    except ImportError as e:
        return f"python3-pyatspi and python3-xlib are needed ({e})"
    return None


def outer(args, scenario):
    reason = skip_reason()
    if reason:
        print(f"SKIP: {reason}")
        return SKIP
    name = "p" + scenario.id
    # Two runs of one scenario at once (two build folders, two people) would share a lab:
    # the second waits for the first instead of tearing its lab down under it.
    lock = open(f"/run/quvo-program-{name}.lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    subprocess.run([LAB, "down", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    command = [LAB, "run", name, "--pc", scenario.pc, "--routersim", args.routersim,
               *scenario.lab_args]
    for a in scenario.sim:
        command += ["--sim-arg", a]
    command += ["--", sys.executable, os.path.abspath(__file__), scenario.id, "--inside",
                "--program", args.program, "--routersim", args.routersim,
                "--workdir", os.path.abspath(args.workdir)]
    if args.user:
        command += ["--user", args.user]
    if args.table:
        command += ["--table", os.path.abspath(args.table)]
    # The inner run checks that it has a mount namespace of its own before it mounts.
    env = dict(os.environ, QUVO_PROGRAM_OUTER_MNT=os.readlink("/proc/self/ns/mnt"))
    return subprocess.run(command, env=env).returncode


def check_requests(scenario, got):
    def cut(seen, expected):
        return seen[:len(expected)] if scenario.more_requests else seen

    if scenario.requests is not None:
        lines = cut([r.line() for r in got], scenario.requests)
        if lines != scenario.requests:
            raise Failure(f"the router got {lines}, expected {scenario.requests}")
    if scenario.passwords is not None:
        passwords = cut([r.password() for r in got if r.kind == "http"], scenario.passwords)
        if passwords != scenario.passwords:
            raise Failure(f"the requests carried passwords {passwords}, "
                          f"expected {scenario.passwords}")


def check_answering(session, limit):
    """The window never went longer than `limit` seconds without answering its pings."""
    status = session.monitor()
    if status is None:
        raise Failure("the freeze monitor wrote nothing")
    if status["longest"] > limit:
        raise Failure(f"the window went {status['longest']:.2f} s without answering "
                      f"(limit {limit} s)")


def report(session, step_index, scenario):
    print(f"\n--- scenario {scenario.id}: {scenario.what}")
    for i, step in enumerate(scenario.steps):
        mark = "FAILED" if i == step_index else ("ok" if i < step_index else "")
        print(f"  {i + 1:2}. {step!r} {mark}")
    print("--- heard (showing controls):")
    for node in session.showing():
        print("  ", node)
    print("--- request log:")
    for r in session.requests():
        print("  ", r, "" if r.kind == "udp" else f"password={r.password()!r}")
    if session.monitor() is not None:
        print(f"--- freeze monitor: {session.monitor()}")
    code = session.wizard.poll() if session.wizard else None
    if code is not None:
        how = f"signal {-code}" if code < 0 else f"exit code {code}"
        print(f"--- the program has ended: {how}")
    print("--- program output:")
    print(session.program_output()[-4000:])
    shot = os.path.join(session.workdir, "failure.png")
    session.screenshot(shot)
    print(f"--- screenshot: {shot}")


def inner(args, scenario):
    workdir = os.path.join(os.path.abspath(args.workdir), scenario.id)
    shutil.rmtree(workdir, ignore_errors=True)
    session = Session(args.program, SOURCE, workdir, "p" + scenario.id, scenario.lang,
                      scenario.env, user=args.user)
    step_index = -1
    try:
        session.start()
        freeze_limit = getattr(scenario, "freeze_limit", None)  # other tables may lack it
        if freeze_limit:
            session.start_monitor()
        for step_index, step in enumerate(scenario.steps):
            step(session)
        step_index = len(scenario.steps)
        check_requests(scenario, session.requests())
        if freeze_limit:
            check_answering(session, freeze_limit)
        print(f"scenario {scenario.id} passed: {scenario.what}")
        return 0
    except Exception as e:
        print(f"FAIL: {e}" if isinstance(e, Failure) else traceback.format_exc())
        try:
            report(session, step_index, scenario)
        except Exception:
            traceback.print_exc()
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    from scenarios import by_id
    from wizard_run import Failure, Session

    p = argparse.ArgumentParser()
    p.add_argument("id")
    p.add_argument("--program", required=True)
    p.add_argument("--routersim", required=True)
    p.add_argument("--workdir", required=True)
    p.add_argument("--inside", action="store_true")
    # The program as another user (with no capability of its own), and a table of its own.
    p.add_argument("--user")
    p.add_argument("--table", help="a scenario table file with by_id (default: scenarios.py)")
    a = p.parse_args()
    if a.table:
        import importlib
        sys.path.insert(0, os.path.dirname(os.path.abspath(a.table)))
        by_id = importlib.import_module(os.path.basename(a.table).removesuffix(".py")).by_id
    sc = by_id(a.id)
    sys.exit(inner(a, sc) if a.inside else outer(a, sc))
