"""What the whole-program benchmarks share: their lab (up, a fresh simulator, down), the way a
driver enters the lab's PC namespace to run the real program there, and the program's figures
read from /proc (CPU time, peak and current resident memory, descriptors, threads).

The driver itself (wizard_run.Session and the step objects of the real-program table) lives in
tests/program; PROGRAM_TESTS is put on the import path for it."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
PROGRAM_TESTS = os.path.join(SOURCE, "tests", "program")
LAB = os.path.join(SOURCE, "lab", "quvo-lab")

if PROGRAM_TESTS not in sys.path:
    sys.path.insert(0, PROGRAM_TESTS)

# The shortest whole run: the router reports a dynamic address, and it is back 4 s after its
# restart command, within the wizard's 5 s wait after it.
QUICK_ROUTER = ["--detect", "dynamic", "--restart-seconds", "4"]


def lab_up(name, routersim):
    """A fresh lab whose PC takes a lease from the router's DHCP server."""
    lab_down(name)
    subprocess.run([LAB, "up", name, "--pc", "dhcp", "--routersim", routersim], check=True,
                   stdout=subprocess.DEVNULL)


def lab_down(name):
    subprocess.run([LAB, "down", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sim_start(name, sim_args=QUICK_ROUTER):
    """Starts the lab's simulator afresh (its request log emptied) with these options."""
    subprocess.run([LAB, "sim", name, "start", "--", *sim_args], check=True,
                   stdout=subprocess.DEVNULL)


def request_log(name):
    return f"/run/quvo-lab/{name}/requests.log"


def in_pc(name, script, args, **kw):
    """Runs a Python driver in the lab's PC namespace (subprocess.run's keywords apply).
    The driver learns this mount namespace, so that its session can tell it runs in one of
    its own (wizard_run.Session mounts a private X socket folder there)."""
    env = dict(os.environ, QUVO_PROGRAM_OUTER_MNT=os.readlink("/proc/self/ns/mnt"))
    return subprocess.run([LAB, "exec", name, "pc", sys.executable, os.path.abspath(script),
                           *args], env=env, **kw)


# --- the program's figures ---------------------------------------------------------------


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _status_fields(pid, *names):
    found = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in names:
                found[key] = int(value.split()[0])
    return [found.get(n, 0) for n in names]


def peak_kib(pid):
    """The process's peak resident memory so far (VmHWM), KiB."""
    return _status_fields(pid, "VmHWM")[0]


def resources(pid):
    """(open descriptors, threads, resident memory in KiB) of a running process."""
    threads, rss = _status_fields(pid, "Threads", "VmRSS")
    return len(os.listdir(f"/proc/{pid}/fd")), threads, rss
