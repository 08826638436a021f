"""The real-program runs of the installed package: the wizard from /usr/bin, run as a user
with no capability of its own, must do everything that needs the capabilities the package
gave it. run_scenario.py takes this table with --table and the user with --user."""

import os
import re
import subprocess

from actions import TO_DETECTION, Step, click, dialog, internet_page, no_dialog, shows
from internet_scenarios import (PRIM_DYNAMIC, REBOOT, SYSINFO, TO_PAGE, WLAP_OPEN, checked,
                                next_, to_sent)
from scenarios import QD, Scenario
from status_scenarios import STATUS_LOGIN, STATUS_PAGE, closing_view, finish_exits
from wizard_run import Failure, wait_until

# cap_net_admin (12), cap_net_raw (13), cap_net_bind_service (10).
WIZARD_CAPS = (1 << 12) | (1 << 13) | (1 << 10)


def _status(pid):
    """uid and capability sets of a process, from /proc/PID/status."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.split()
    return {"uid": [int(u) for u in fields["Uid"]],
            **{k: int(fields[k][0], 16) for k in ("CapInh", "CapPrm", "CapEff", "CapAmb")}}


def _user_id(s):
    import pwd
    return pwd.getpwnam(s.user).pw_uid


def wizard_privileges():
    """The wizard runs as the user, with exactly the package's capabilities from its file
    (none inherited, none ambient), from the installed program."""
    def run(s):
        st = _status(s.wizard.pid)
        uid = _user_id(s)
        if st["uid"] != [uid] * 4:
            raise Failure(f"the wizard runs with uids {st['uid']}, not the user's {uid}")
        want = {"CapEff": WIZARD_CAPS, "CapPrm": WIZARD_CAPS, "CapInh": 0, "CapAmb": 0}
        got = {k: st[k] for k in want}
        if got != want:
            raise Failure(f"the wizard's capabilities are {got}, expected {want}")
        exe = os.readlink(f"/proc/{s.wizard.pid}/exe")
        if exe != "/usr/lib/quvo-setup/quvo-setup":
            raise Failure(f"the wizard runs {exe}, not the installed program")
    return Step("the wizard runs as the user with the file's capabilities", run)


def dhcp_client_as_user():
    """The repair's dhclient holds the lease as the user, with the three capabilities as
    ambient ones, and the PC's adapter has an address from the router's DHCP server."""
    def run(s):
        uid = _user_id(s)

        here = os.readlink("/proc/self/ns/net")  # the lab's PC; other labs have their own

        def client():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    if os.readlink(f"/proc/{pid}/ns/net") != here:
                        continue
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        argv = f.read().split(b"\0")
                    if os.path.basename(argv[0]) == b"dhclient":
                        return _status(pid)
                except (OSError, IndexError):  # gone, or a zombie
                    continue
            return None

        st = wait_until("the repair's dhclient runs", client, 10)
        if st["uid"][0] != uid or st["CapAmb"] & WIZARD_CAPS != WIZARD_CAPS:
            raise Failure(f"dhclient runs as uid {st['uid'][0]} with ambient "
                          f"{st['CapAmb']:#x}, not as {uid} with {WIZARD_CAPS:#x}")
        out = subprocess.run(["ip", "-4", "-o", "address", "show", "dev", "eth0"],
                             capture_output=True, text=True, check=True).stdout
        if not re.search(r"inet 192\.168\.0\.1\d\d/24 .* dynamic", out):
            raise Failure(f"eth0 has no lease from the router: {out.strip()!r}")
    return Step("dhclient runs as the user with ambient capabilities; eth0 has a lease", run)


SCENARIOS = [
    # A fixed address on another network: the DHCP probe (UDP port 68) finds the router's
    # DHCP server, the repair (cap_net_admin, dhclient with ambient capabilities) moves the
    # PC onto the router's network, and the network check pings (raw ICMP: the lab's
    # namespaces allow no ICMP datagram sockets) before the closing view.
    Scenario("k_installed", "installed program as a user: repair, whole run, closing view", [
        wizard_privileges(),
        *TO_DETECTION, dialog("ERRIDDHCP"),
        click("OK"), internet_page(timeout=60), no_dialog(), dhcp_client_as_user(),
        shows("ISSTEP1MSG"), checked("Dynamic IP"), next_(), *to_sent(),
        closing_view(), no_dialog(), finish_exits(),
    ], pc="foreign", lab_args=["--dhcp-server"], sim=["--detect", "dynamic"],
        requests=[QD] + TO_PAGE + [SYSINFO, PRIM_DYNAMIC, WLAP_OPEN, REBOOT, STATUS_LOGIN,
                                   STATUS_PAGE]),
]


def by_id(id):
    for s in SCENARIOS:
        if s.id == id:
            return s
    raise KeyError(id)
