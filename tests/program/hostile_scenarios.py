"""Routers that misbehave, met by the real program at every request of a whole run. Their ids
begin with "h".

A row walks one run and meets one kind of fault at each request in turn: the fault is put on
for the request ahead, the run reaches it, the dialog the failure gives is heard, the fault
goes off and the dialog's OK (or Back and Next) lets the user go on, up to the closing view
and Finish. The window is watched all the while (freeze_monitor.py): it must never go longer
than FREEZE_LIMIT seconds without answering, and the program must end with 0."""

import base64
import http.client
import os
import signal
import subprocess
import threading
import time

from actions import (TO_DETECTION, Step, close_box, close_window_exits, dialog, no_dialog,
                     shows, until_request)
from internet_scenarios import (PRIM_DYNAMIC, REBOOT, SYSINFO, TO_CHOICE, WLAP_OPEN, back,
                                checked, choose, next_, next_enabled, step_done, to_sent)
from status_scenarios import (STATUS_LOGIN, button_ends_wizard, closing_view, finish_exits,
                               status_reads)
from wizard_run import Failure, wait_until

PROBE = "GET / HTTP/1.0"
LOGIN = "GET /quvo.htm?rc=&rf=0004 HTTP/1.0"
# Longest time the window may go without answering: the program waits with its event loop
# running, so even the fixed waits of its requests must not show.
FREEZE_LIMIT = 1.0
# Beyond the 8760 bytes the HTTP client can hold.
TOO_LONG = "long=20000"
BASE = ["--detect", "dynamic"]


# --- steps ----------------------------------------------------------------------------------

def faults(*specs):
    """Gives the router exactly these faults (none: it behaves) from now on. The simulator
    is started again with them, so its request log starts empty."""
    def run(s):
        args = [a for spec in specs for a in ("--fault", spec)]
        s.lab_tool("sim", s.lab, "start", "--", *BASE, *args)
    return Step(f"router faults: {', '.join(specs) or 'none'}", run)


def ok():
    """Clicks the dialog's OK and waits until the dialog has gone."""
    def run(s):
        s.click("OK", "push button")
        wait_until("the dialog has closed", lambda: s.find("OK", "push button") is None, 5)
    return Step("OK", run)


def request(line, count=1, timeout=60):
    """Waits until the router has received `count` requests with this exact line (since its
    last start)."""
    def run(s):
        wait_until(f"{count} x {line!r}",
                   lambda: [r.line() for r in s.requests()].count(line) >= count, timeout, 0.05)
    return Step(f"{count} x request {line!r}", run)


def router_back():
    """The router answers its web pages again (after a restart it was asked for)."""
    def answers():
        c = http.client.HTTPConnection("192.168.0.1", 80, timeout=1)
        try:
            auth = base64.b64encode(b"admin:").decode()
            c.request("GET", "/", headers={"Authorization": "Basic " + auth})
            return c.getresponse().status == 200
        except OSError:
            return False
        finally:
            c.close()
    return Step("the router answers again",
                lambda s: wait_until("the router answers", answers, 30, 0.5))


def answering(limit=FREEZE_LIMIT):
    """So far the window has never gone longer than `limit` seconds without answering."""
    def run(s):
        status = s.monitor()
        if status is None or status["longest"] > limit:
            raise Failure(f"the window did not answer in time: {status}")
    return Step(f"the window has answered within {limit} s", run)


def frozen_for(seconds):
    """Stops the program (SIGSTOP) for a while and lets it go on: the monitor must see it."""
    def run(s):
        os.kill(s.wizard.pid, signal.SIGSTOP)
        try:
            time.sleep(seconds)
        finally:
            os.kill(s.wizard.pid, signal.SIGCONT)
        time.sleep(0.5)
    return Step(f"the program stopped for {seconds} s", run)


def monitor_saw(at_least, at_most):
    """The monitor's longest gap lies within these bounds: it saw the stop, and the window
    answers again."""
    def run(s):
        wait_until("the window answers again", lambda: s.monitor()["since"] < 0.5, 5, 0.1)
        longest = s.monitor()["longest"]
        if not at_least <= longest <= at_most:
            raise Failure(f"the monitor's longest gap was {longest} s, "
                          f"not within {at_least} to {at_most} s")
    return Step(f"the monitor saw a gap of {at_least} to {at_most} s", run)


# What a crash, a sanitizer or a failed check leaves in the program's output.
CRASH_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "terminate called",
               "Aborted", "Segmentation fault", "ASSERT", "Fatal", "QThread: Destroyed")


def clean_output():
    """The program's output carries no sign of a crash, a sanitizer report or an abort."""
    def run(s):
        out = s.program_output()
        found = [m for m in CRASH_MARKS if m in out]
        if found:
            raise Failure(f"the program's output shows {found}")
    return Step("no crash, sanitizer or abort in the program's output", run)


def carrier_lost():
    """The PC's cable has lost its carrier (the router's end went down)."""
    def no_carrier():
        out = subprocess.run(["ip", "-o", "link", "show", "eth0"], capture_output=True,
                             text=True).stdout
        return "NO-CARRIER" in out
    return Step("the PC's eth0 has no carrier",
                lambda s: wait_until("the PC's eth0 loses its carrier", no_carrier, 10, 0.05))


def exit_exits():
    """Exit closes the wizard, which ends with 0."""
    return button_ends_wizard("BTNEXIT", "Exit")


# --- a whole run with one kind of fault at each request -------------------------------------

def install(at, discovery):
    """Detection: the discovery answer is odd (`discovery`: faults that still find the
    router), the password probe and then the login check meet the fault; OK takes the user
    on. Then the page's reading of the detected type (the login page's second request) meets
    it: no reading, so PPPoE is offered, and the user picks the dynamic address. `at(page)`
    is the fault for that page."""
    return [
        faults(at("root"), *discovery), *TO_DETECTION, dialog("ERRIDPWD"),  # 10030
        faults(at("login")), ok(), dialog("ERRIDLAN"),          # 10090: OK detected again
        faults(at("login#2")), ok(), shows("ISSTEP1MSG"), checked("PPPoE"),
        request(LOGIN, 2), choose("Dynamic IP"), next_enabled(),
    ]


def channels(at):
    """The channel page fails: no dialog, Next stays off; Back and Next turn it on."""
    return [
        faults(at("sysinfo")), next_(), shows("ISSTEP3MSG"), step_done(), no_dialog(),
        next_enabled(False), request(SYSINFO),
        faults(), back(), shows("ISSTEP1MSG"), next_(), shows("ISSTEP3MSG"), next_enabled(),
    ]


def sending(at, restart_ends_it):
    """Each command fails in turn (11010; OK only closes, Back and Next send again); then the
    status login and the status page fail (12000, then 12030 after 15 reads). With
    `restart_ends_it` the restart command's fault is harmless: the restart drops the
    connection, which ends the reply; it is met on the way to the status login."""
    commands = [("prim", PRIM_DYNAMIC), ("wlap", WLAP_OPEN), ("rebo", REBOOT)]
    if restart_ends_it:
        commands.pop()
    steps = [next_(), shows("ISP4MSG1"), faults(at("prim"))]
    for page, line in commands:
        if page != "prim":
            steps += [faults(at(page)), back(), shows("ISP4MSG1")]
        steps += [next_(), shows("ISP4MSG2"), dialog("ERRIDLAN", timeout=60), request(line),
                  ok(), shows("ISP4MSG2"), next_enabled(False)]
    return steps + [
        router_back(), faults(at("login"), *([at("rebo")] if restart_ends_it else [])),
        back(), shows("ISP4MSG1"), next_(),
        dialog("ERRIDLAN", timeout=60), request(STATUS_LOGIN), status_reads(0),
        faults(at("status")), ok(), dialog("ERRNSSETTING", timeout=60), status_reads(15),
        faults(), ok(), shows("ISSTEP1MSG"),                     # 12030: the WAN choice
        next_(), shows("ISSTEP3MSG"), next_(), shows("ISP4MSG1"), next_(),
        closing_view(), no_dialog(), answering(), finish_exits(),
    ]


def whole_run(kind, discovery=()):
    def at(page):
        return f"{kind}@{page}"
    return [*install(at, discovery), *channels(at), *sending(at, kind == "linger")]


def live(*specs):
    """Gives the running router exactly these faults (none: it behaves) and returns once it
    has taken them: it keeps its state and its request log, and the switch takes a few
    milliseconds, so a fault can be put between two requests that follow each other
    closely."""
    return Step(f"router faults now: {', '.join(specs) or 'none'}",
                lambda s: s.lab_tool("fault", s.lab, *specs))


def arm(line, count, *specs):
    """From now on watches the router's request log, and the moment it holds `count`
    requests with this line, gives the router these faults: the switch then lands between
    that request and the next, even when the next follows within a second. fired() checks
    that it did."""
    def run(s):
        s.armed = [False]

        def watch():
            deadline = time.monotonic() + 90
            while time.monotonic() < deadline:
                if [r.line() for r in s.requests()].count(line) >= count:
                    s.lab_tool("fault", s.lab, *specs)
                    s.armed[0] = True
                    return
                time.sleep(0.01)
        s.armed_thread = threading.Thread(target=watch, daemon=True)
        s.armed_thread.start()
    return Step(f"faults {', '.join(specs)} once {count} x {line!r} arrived", run)


def fired():
    def run(s):
        s.armed_thread.join(90)
        if not s.armed[0]:
            raise Failure("the armed faults were never given")
    return Step("the armed faults were given", run)


def no_answer():
    """The web server answers no connection: switched on for one request after another, each
    time once the request before it has reached the router."""
    on, off = live("no-answer"), live()

    def after(line, count=1):
        return arm(line, count, "no-answer")
    return [
        live("no-discovery"), *TO_DETECTION, dialog("ERRIDLAN"),     # 10000: nothing answered
        on, ok(), dialog("ERRIDPWD"),                                # 10030: the probe
        off, after(PROBE), ok(), dialog("ERRIDLAN"), fired(),        # 10090: the login check
        off, after(LOGIN), ok(), shows("ISSTEP1MSG"),                # the type's reading
        checked("PPPoE"), fired(), off, choose("Dynamic IP"), next_enabled(),
        on, next_(), shows("ISSTEP3MSG"), step_done(), no_dialog(), next_enabled(False),
        off, back(), shows("ISSTEP1MSG"), next_(), shows("ISSTEP3MSG"), next_enabled(),
        next_(), shows("ISP4MSG1"),
        on, next_(), dialog("ERRIDLAN", timeout=60), ok(),           # 11010: each command
        off, back(), shows("ISP4MSG1"), after(PRIM_DYNAMIC), next_(),
        dialog("ERRIDLAN", timeout=60), fired(), ok(),
        off, back(), shows("ISP4MSG1"), after(WLAP_OPEN), next_(),
        dialog("ERRIDLAN", timeout=60), fired(), ok(), shows("ISP4MSG2"), next_enabled(False),
        off, back(), shows("ISP4MSG1"), after(REBOOT), next_(),
        dialog("ERRIDLAN", timeout=60), shows("NSSTEP1MSG"), fired(),  # 12000: status login
        off, after(STATUS_LOGIN, 2), ok(),
        dialog("ERRNSSETTING", timeout=60), fired(), status_reads(0),  # 12030: status page
        off, ok(), shows("ISSTEP1MSG"),
        next_(), shows("ISSTEP3MSG"), next_(), shows("ISP4MSG1"), next_(),
        closing_view(), no_dialog(), answering(), finish_exits(),
    ]


def scenarios(Scenario):
    S = Scenario
    rows = [
        # The monitor itself: a stopped program is seen, and one that runs again is not.
        S("h_monitor", "the freeze monitor sees a program stopped for 2 s", [
            frozen_for(2), monitor_saw(1.5, 3.5),
        ], freeze_limit=3.5),
    ]
    # Each kind at every request; where a discovery answer can be odd in the same way, the
    # first detection meets that too (any datagram names the router).
    for kind, discovery, what in (
            ("close", (), "closes without a reply"),
            ("reset", (), "resets the connection"),
            ("garbage", ("garbage@discovery",), "answers with bytes that are not HTTP"),
            ("hold", ("flood@discovery",), "holds the connection without a reply"),
            (TOO_LONG, ("long@discovery",), "answers with more than the client holds"),
            ("endless", (), "sends a reply that never ends"),
            ("linger", (), "sends the reply and keeps the connection open"),
            ("refuse", (), "refuses the password")):
        rows.append(S("h_" + kind.split("=")[0], f"every request {what}, in turn; OK goes on",
                      whole_run(kind, discovery), sim=BASE, freeze_limit=FREEZE_LIMIT,
                      timeout=360))
    rows.append(S("h_noanswer", "discovery and web server silent, request by request",
                  no_answer(), sim=BASE, freeze_limit=FREEZE_LIMIT, timeout=360))
    # Leaving while the router misbehaves: the window closed while a reply lingers, and Exit
    # after the failure's dialog.
    rows.append(S("h_closelinger", "window closed while the login reply lingers: exit 0", [
        *TO_DETECTION, until_request(LOGIN), close_window_exits(),
    ], sim=[*BASE, "--fault", "linger@login"], freeze_limit=FREEZE_LIMIT))
    rows.append(S("h_exit", "every request held: the dialog's close box, then Exit", [
        *TO_DETECTION, dialog("ERRIDPWD"), close_box(), no_dialog(), answering(),
        exit_exits(),
    ], sim=[*BASE, "--fault", "hold"], freeze_limit=FREEZE_LIMIT))
    # A router whose restart takes its cable down, and its DHCP server with it.
    rows.append(S("h_droplink", "the restart drops the cable and the DHCP server: run ends", [
        *TO_CHOICE, checked("Dynamic IP"), next_(), *to_sent(), request(REBOOT),
        carrier_lost(), closing_view(), no_dialog(), answering(), finish_exits(),
    ], pc="dhcp", sim=[*BASE, "--restart-drops-link"], freeze_limit=FREEZE_LIMIT))
    for row in rows:
        row.steps.append(clean_output())
    return rows
