#!/usr/bin/python3
"""Soak benchmark: the real wizard in a lab, driven as the real-program runs drive it, over and
over, along the shortest whole run (the router reports a dynamic address; open network).

  soak.py --program PATH --routersim PATH [--runs N] [--rounds N] [--lab PREFIX]

--runs N: N whole runs one after the other, each a new program process, from the first page to
the closing view and Finish. Every run must succeed: the router's request log holds exactly the
run's requests and the program exits with 0. Per run: wall time (from the start of the run's
screen and buses to the program's exit), peak resident memory, exit status; min, median, max.

--rounds N: one program kept alive through N rounds of sending and checking. After the first
closing view, each round is what a user may do there: Back (to the internet-setting page, whose
connection-type reading runs again), Next to the wireless step, Next to the confirmation, Next
to send the settings again; the restart and the network check follow, up to the closing view.
At the closing view of every round the program's open descriptors, threads and resident memory
are read. They must stay flat: after a warm-up (--warmup rounds) descriptors and threads may not
grow beyond a small tolerance, nor resident memory by more than --rss-mib.

With both, the two parts run at the same time in two labs (PREFIX + "runs", PREFIX + "rounds").
The long stretch of every run and round (sending, restart, network check) is watched through
the router's request log alone, since every question a screen reader asks costs the program
time and memory. A failed run or round keeps its evidence (screenshot, what was heard, the
request log, the program's output) under /tmp/quvo-soak-LAB/. Exit status 0 only when every
run succeeded and every figure stayed flat. Needs root."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
import traceback

from lab_program import (QUICK_ROUTER, SOURCE, in_pc, lab_down, lab_up, peak_kib, resources,
                         sim_start)

from actions import TO_DETECTION, Step, shows
from internet_scenarios import (LOGIN, PRIM_DYNAMIC, REBOOT, TO_CHOICE, WLAP_OPEN, back,
                                checked, next_)
from status_scenarios import SENT_DYNAMIC, STATUS_LOGIN, STATUS_PAGE, closing_view
from wizard_run import Failure, Session, wait_until

# The router's requests of a whole run, and of one round after it: the connection type is read
# again, the channel list is not (it is filled once per run).
RUN_REQUESTS = SENT_DYNAMIC + [STATUS_LOGIN, STATUS_PAGE]
ROUND_REQUESTS = [LOGIN, PRIM_DYNAMIC, WLAP_OPEN, REBOOT, STATUS_LOGIN, STATUS_PAGE]

# From the internet-setting page's type reading to the click that sends the settings.
TO_SENDING = [*TO_CHOICE[len(TO_DETECTION):], checked("Dynamic IP"), next_(),
              shows("ISSTEP3MSG"), next_(), shows("ISP4MSG1"), next_()]


def checked_as(reads):
    """The sending, the restart and the network check, watched through the request log alone
    until the router has served its status page for the `reads`-th time; then the closing
    view."""
    def run(s):
        wait_until(f"status-page read {reads}", lambda: [r.line() for r in s.requests()].count(
            STATUS_PAGE) >= reads, 120, 0.2)
        closing_view()(s)
    return Step(f"sent and checked: status-page read {reads}, closing view", run)


WHOLE_RUN = [*TO_DETECTION, *TO_SENDING, checked_as(1)]
ROUND = [back(), *TO_SENDING]


def workdir(lab):
    return os.path.join("/tmp", f"quvo-soak-{lab}")


def keep_evidence(s, folder, what):
    """The screen, what a screen reader hears, the request log and the program's output."""
    os.makedirs(folder, exist_ok=True)
    try:
        s.screenshot(os.path.join(folder, "screen.png"))
        heard = "\n".join(map(repr, s.showing()))
    except Exception:
        heard = "(not readable)"
    code = s.wizard.poll() if s.wizard else None
    with open(os.path.join(folder, "report.txt"), "w", encoding="utf-8") as f:
        f.write(f"{what}\n--- program: {'running' if code is None else f'ended with {code}'}\n"
                f"--- heard:\n{heard}\n--- request log:\n" +
                "\n".join(map(repr, s.requests())) +
                f"\n--- program output:\n{s.program_output()}\n")
    for name in ("program.log", "xvfb.log", "at-spi.log"):
        path = os.path.join(s.workdir, name)
        if os.path.exists(path):
            shutil.copy(path, folder)
    return folder


def finish(s):
    """Clicks Finish and reaps the program: (exit code, peak resident memory in KiB over its
    whole life, exit included)."""
    # The kernel keeps the peak of a reaped child only roughly up to date; the process's own
    # high-water mark just before the click is the lower bound.
    before = peak_kib(s.wizard.pid)
    s.click(s.texts["BTNLASTEXIT"], "push button")
    deadline = time.monotonic() + 10
    while True:
        pid, status, usage = os.wait4(s.wizard.pid, os.WNOHANG)
        if pid:
            s.wizard.returncode = os.waitstatus_to_exitcode(status)
            return s.wizard.returncode, max(before, usage.ru_maxrss)
        if time.monotonic() > deadline:
            raise Failure("the wizard did not end within 10 s of Finish")
        time.sleep(0.05)


def lines_of(records):
    return [r.line() for r in records]


# --- inside the lab's PC namespace ---------------------------------------------------------


def one_run(args):
    """One whole run; prints "result WALL PEAK_KIB CODE", or why it failed."""
    base = workdir(args.lab)
    shutil.rmtree(os.path.join(base, "work"), ignore_errors=True)
    s = Session(args.program, SOURCE, os.path.join(base, "work"), args.lab)
    start = time.monotonic()
    try:
        s.start()
        for step in WHOLE_RUN:
            step(s)
        code, peak = finish(s)
        wall = time.monotonic() - start
        got = lines_of(s.requests())
        if got != RUN_REQUESTS:
            raise Failure(f"the router got {got}, expected {RUN_REQUESTS}")
        print("result", f"{wall:.3f}", peak, code, flush=True)
        return 0
    except Exception as e:
        why = str(e) if isinstance(e, Failure) else traceback.format_exc()
        folder = keep_evidence(s, os.path.join(base, f"failed-run-{args.index:03}"), why)
        print(f"failed: {why.strip()} (evidence in {folder})", flush=True)
        return 1
    finally:
        s.stop()


def summary(name, values, unit, fmt="{:.1f}"):
    values = sorted(values)
    f = fmt.format
    return (f"{name}: min {f(values[0])}, median {f(statistics.median(values))}, "
            f"max {f(values[-1])} {unit}")


def kept_alive(args):
    """The program kept alive through args.rounds rounds; prints a line per round and the
    verdict; 0 when everything stayed flat."""
    base = workdir(args.lab)
    shutil.rmtree(base, ignore_errors=True)
    s = Session(args.program, SOURCE, os.path.join(base, "work"), args.lab)
    samples, took = [], []  # (descriptors, threads, KiB) at each closing view; round seconds
    failure = None
    try:
        s.start()
        pid = s.wizard.pid
        for step in WHOLE_RUN:
            step(s)
        seen = len(s.requests())
        if lines_of(s.requests()) != RUN_REQUESTS:
            raise Failure(f"the first run's requests: {lines_of(s.requests())}")
        for n in range(args.rounds + 1):
            if n:
                begin = time.monotonic()
                for step in [*ROUND, checked_as(n + 1)]:
                    step(s)
                took.append(time.monotonic() - begin)
                records = s.requests()
                if lines_of(records[seen:]) != ROUND_REQUESTS:
                    raise Failure(f"round {n}: the router got {lines_of(records[seen:])}, "
                                  f"expected {ROUND_REQUESTS}")
                seen = len(records)
            # The same point of every round: the closing view, once the program has settled.
            time.sleep(1)
            samples.append(resources(pid))
            fds, threads, rss = samples[-1]
            print(f"round {n:3}: descriptors {fds}, threads {threads}, "
                  f"resident {rss / 1024:.1f} MiB" + (f", {took[-1]:.1f} s" if n else ""),
                  flush=True)
        code, peak = finish(s)
        print(f"Finish: exit status {code}, peak resident {peak / 1024:.1f} MiB", flush=True)
        if code != 0:
            failure = f"the program ended with {code}"
    except Exception as e:
        why = str(e) if isinstance(e, Failure) else traceback.format_exc()
        folder = keep_evidence(s, os.path.join(base, f"failed-round-{len(samples):03}"), why)
        failure = f"round {len(samples)}: {why.strip()} (evidence in {folder})"
    finally:
        s.stop()
    flat = verdict(samples, took, args)
    if failure:
        print("FAILED:", failure, flush=True)
    return 0 if flat and not failure else 1


def slope(values):
    """Least-squares growth per round."""
    if len(values) < 2:
        return 0.0
    return statistics.linear_regression(range(len(values)), values).slope


def verdict(samples, took, args):
    if not samples:
        return False
    print(f"\nkept alive through {len(samples) - 1} rounds" +
          (f"; {summary('round time', took, 's')}" if took else ""))
    warm = min(args.warmup, (len(samples) - 1) // 2)
    flat = True
    print(f"{'':12} {'first':>8} {'round ' + str(warm):>9} {'median':>8} {'last':>8} "
          f"{'slope/round':>12} {'allowed':>8}")
    for i, (name, scale, allowed) in enumerate((("descriptors", 1, args.fd_slack),
                                                ("threads", 1, args.thread_slack),
                                                ("resident MiB", 1024, args.rss_mib))):
        values = [v[i] / scale for v in samples]
        after = values[warm:]
        grew = after[-1] - after[0] > allowed
        flat = flat and not grew
        print(f"{name:12} {values[0]:8.1f} {after[0]:9.1f} {statistics.median(values):8.1f} "
              f"{values[-1]:8.1f} {slope(after):12.4f} {'+' + format(allowed, 'g'):>8}"
              + ("  GREW" if grew else ""))
    print("flat" if flat else "NOT FLAT", flush=True)
    return flat


# --- outside: the labs ------------------------------------------------------------------


def whole_runs(args, lab):
    shutil.rmtree(workdir(lab), ignore_errors=True)
    lab_up(lab, args.routersim)
    results, failures = [], []
    try:
        for i in range(1, args.runs + 1):
            sim_start(lab, QUICK_ROUTER)
            out = in_pc(lab, __file__, ["--inside-run", "--index", str(i), "--lab", lab,
                                        "--program", args.program, "--routersim",
                                        args.routersim], capture_output=True, text=True)
            line = next((ln for ln in out.stdout.splitlines() if ln.startswith("result ")),
                        None)
            if line is None or out.returncode != 0:
                why = next((ln for ln in out.stdout.splitlines() if ln.startswith("failed: ")),
                           None) or (out.stdout[-2000:] + out.stderr[-2000:])
                failures.append((i, why))
                print(f"run {i:3}: FAILED {why}", flush=True)
                continue
            wall, peak, code = line.split()[1:]
            results.append((float(wall), int(peak), int(code)))
            print(f"run {i:3}: {float(wall):.1f} s, peak resident {int(peak) / 1024:.1f} MiB, "
                  f"exit status {code}", flush=True)
            if int(code) != 0:
                failures.append((i, f"exit status {code}"))
    finally:
        lab_down(lab)
    print(f"\n{len(results)} of {args.runs} runs completed, {len(failures)} failed")
    if results:
        print(summary("wall time", [r[0] for r in results], "s"))
        print(summary("peak resident", [r[1] / 1024 for r in results], "MiB"))
        codes = sorted({r[2] for r in results})
        print(f"exit statuses: {', '.join(map(str, codes))}")
    for i, why in failures:
        print(f"failed run {i}: {why}")
    sys.stdout.flush()
    return 0 if not failures and len(results) == args.runs else 1


def rounds_in_lab(args, lab):
    lab_up(lab, args.routersim)
    try:
        sim_start(lab, QUICK_ROUTER)
        return in_pc(lab, __file__, ["--inside-rounds", str(args.rounds), "--lab", lab,
                                     "--warmup", str(args.warmup), "--fd-slack",
                                     str(args.fd_slack), "--thread-slack",
                                     str(args.thread_slack), "--rss-mib", str(args.rss_mib),
                                     "--program", args.program, "--routersim",
                                     args.routersim]).returncode
    finally:
        lab_down(lab)


def both(args):
    """Both parts at once, each a process of its own whose lines are passed on marked."""
    codes = {}

    def part(option, count):
        cmd = [sys.executable, os.path.abspath(__file__), option, str(count), "--lab", args.lab,
               "--program", args.program, "--routersim", args.routersim,
               "--warmup", str(args.warmup), "--fd-slack", str(args.fd_slack),
               "--thread-slack", str(args.thread_slack), "--rss-mib", str(args.rss_mib)]
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in p.stdout:
            print(f"[{option[2:]}] {line}", end="", flush=True)
        codes[option] = p.wait()

    threads = [threading.Thread(target=part, args=a)
               for a in (("--runs", args.runs), ("--rounds", args.rounds))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return 0 if all(c == 0 for c in codes.values()) else 1


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--routersim", required=True)
    p.add_argument("--runs", type=int, default=0, help="whole runs, each a new process")
    p.add_argument("--rounds", type=int, default=0, help="rounds of one kept-alive program")
    p.add_argument("--lab", default="bsoak", help="the labs' names begin so")
    p.add_argument("--warmup", type=int, default=10, help="rounds before the flatness baseline")
    p.add_argument("--fd-slack", type=int, default=2, help="descriptors allowed to grow")
    p.add_argument("--thread-slack", type=int, default=2, help="threads allowed to grow")
    p.add_argument("--rss-mib", type=float, default=4.0, help="resident MiB allowed to grow")
    p.add_argument("--inside-run", action="store_true")
    p.add_argument("--inside-rounds", type=int)
    p.add_argument("--index", type=int, default=0)
    a = p.parse_args()
    if os.geteuid() != 0:
        sys.exit("the soak benchmark builds network labs and needs root")
    if a.inside_run:
        return one_run(a)
    if a.inside_rounds is not None:
        a.rounds = a.inside_rounds
        return kept_alive(a)
    if a.runs > 0 and a.rounds > 0:
        return both(a)
    if a.runs > 0:
        return whole_runs(a, a.lab + "runs")
    if a.rounds > 0:
        return rounds_in_lab(a, a.lab + "rounds")
    p.error("give --runs N, --rounds N or both")


if __name__ == "__main__":
    sys.exit(main())
