"""The network-status page's rows of the real-program table: whole runs from the first click
to the closing view, and each check of the page failing in turn, with what the user then sees
and what OK does. Their ids begin with "s"."""

import os
import subprocess

from actions import Step, click, close_box, dialog, lab, no_dialog, shows
from internet_scenarios import (PRIM_DYNAMIC, REBOOT, SYSINFO, TO_CHOICE, TO_PAGE, WLAP_OPEN,
                                checked, choose, fill, next_, security, stored, to_sent)
from wizard_run import Failure, wait_until

STATUS_LOGIN = "GET /quvo.htm?rc=&rf=0004 HTTP/1.0"
STATUS_PAGE = "GET /quvo.htm?rc=&rf=0020 HTTP/1.0"
# Everything up to and including the restart, for a dynamic WAN and an open network.
SENT_DYNAMIC = TO_PAGE + [SYSINFO, PRIM_DYNAMIC, WLAP_OPEN, REBOOT]

# The error marks over the status picture, at their places in the window (centre of the
# mark's red ring, clear of its white cross).
MARKS = {"WAN": (169 + 12, 290 + 5), "LAN": (295 + 12, 290 + 5)}


def _window_origin(s):
    frames = [n for n in s.showing() if n.depth == 0 and n.width == 720 and n.height == 480]
    if not frames:
        raise Failure("the main window is not heard")
    return frames[0].x, frames[0].y


def _pixel(s, x, y):
    shot = os.path.join(s.workdir, "marks.png")
    s.screenshot(shot)
    out = subprocess.run(["convert", shot, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                          f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                          "info:"], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split(","))


def mark(which):
    """The status picture shows exactly the given error mark (LAN or WAN), or none."""
    def run(s):
        ox, oy = _window_origin(s)

        def red(place):
            r, g, b = _pixel(s, ox + MARKS[place][0], oy + MARKS[place][1])
            return r > 150 and g < 120 and b < 110

        want = {place: place == which for place in MARKS}
        wait_until(f"error mark {which or 'none'}",
                   lambda: {place: red(place) for place in MARKS} == want or None, 5, 0.5)
    return Step(f"error mark {which or 'none'} on the status picture", run)


def closing_view():
    """The closing view: its text is heard and the page's Next button is gone."""
    def run(s):
        s.wait_for(s.texts["NSP2MSG"], timeout=90)
        s.wait_for(s.texts["BTNLASTEXIT"], "push button", 5)
        if s.find(s.texts["BTNNEXT"], "push button"):
            raise Failure("the closing view still shows Next")
    return Step("the closing view", run)


def button_ends_wizard(text, label):
    """The button whose picture is text closes the wizard, which ends with 0."""
    def run(s):
        s.click(s.texts[text], "push button")
        try:
            code = s.wizard.wait(10)
        except Exception:
            raise Failure(f"the wizard did not end within 10 s of {label}")
        if code != 0:
            raise Failure(f"the wizard ended with {code}, not 0")
    return Step(f"{label}: the wizard ends with 0", run)


def finish_exits():
    """Finish on the closing view closes the wizard, which ends with 0."""
    return button_ends_wizard("BTNLASTEXIT", "Finish")


def in_lab(where, *command):
    """Runs a command in one of the lab's namespaces (router, isp)."""
    return Step(f"in the {where}: {' '.join(command)}",
                lambda s: s.lab_tool("exec", s.lab, where, *command))


def after_request(line, timeout=90):
    """Waits until the router has received a request with exactly this line."""
    def run(s):
        wait_until(f"the request {line!r}",
                   lambda: any(r.line() == line for r in s.requests()), timeout, 0.1)
    return Step(f"after the request {line!r}", run)


def ok_checks_again(timeout=30):
    """Clicks OK; the page then runs its checks again: a new login request reaches the
    router, and the dialog or notice it ends with is a new one."""
    def run(s):
        before = [r.line() for r in s.requests()].count(STATUS_LOGIN)
        s.click("OK", "push button")
        wait_until("the checks run again", lambda: [r.line() for r in s.requests()].count(
            STATUS_LOGIN) > before, timeout, 0.1)
        wait_until("the dialog has closed", lambda: s.find("OK", "push button") is None, 5)
    return Step("OK: the checks run again", run)


def status_reads(count):
    def run(s):
        got = [r.line() for r in s.requests()].count(STATUS_PAGE)
        if got != count:
            raise Failure(f"{got} status-page reads, not {count}")
    return Step(f"{count} status-page reads", run)


def proxy_notice(server):
    """The proxy notice is open and its box shows the proxy server, without http://."""
    def run(s):
        s.wait_for(s.texts["ERRNSPROXY"], timeout=90)
        name = " ".join(s.texts.slots("ERRNSPROXY")[1].split()).rstrip(":").strip()
        box = s.wait_for(name, "text", 5)
        text = box.acc.queryText().getText(0, -1)
        if text != server:
            raise Failure(f"the proxy notice shows {text!r}, not {server!r}")
    return Step(f"the proxy notice shows {server!r}", run)


IGNORE_PINGS = ("sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1")
# A dynamic WAN, an open network, the sending: the way to the status page.
TO_STATUS = [*TO_CHOICE, checked("Dynamic IP"), next_(), *to_sent()]


def scenarios(Scenario):
    S = Scenario
    # The error dialog lies over the status picture: its close box takes it away and leaves
    # the page as the failure left it, error mark included.
    return [
        # Whole runs.
        S("s_dynamic", "whole run, dynamic WAN, no proxy: closing view, Finish ends with 0", [
            *TO_STATUS, closing_view(), no_dialog(), finish_exits(),
        ], sim=["--detect", "dynamic", "--dns", "100.64.1.99, 100.64.1.53"],
            # The first DNS server is dead: only a static WAN's DNS server is pinged.
            requests=SENT_DYNAMIC + [STATUS_LOGIN, STATUS_PAGE]),
        S("s_pppoe", "whole run, PPPoE with user and password, WPA-PSK: closing view", [
            *TO_CHOICE, checked("PPPoE"), next_(), shows("ISPPPOEPL"),
            fill("User name", "home@isp.example"), fill("Password", "dsl secret"), next_(),
            *to_sent(fill("SSID", "Quvo Home"), security(2),
                     fill("WPA passphrase", "correct horse battery")),
            closing_view(), no_dialog(),
            stored("prim Wt=0200", "prim IU0=home@isp.example", "prim IW0=dsl secret",
                   "wlap ZN=Quvo Home", "wlap CS=2", "wlap PK=correct horse battery"),
        ], sim=["--detect", "pppoe"]),

        # The checks failing one by one.
        # The router comes back from its restart with a login page that answers after
        # 1300 ms (the detection would not get that far with it).
        S("s_slowlogin", "status login page answers after 1200 ms: 12000, LAN, no read", [
            *TO_STATUS, after_request(REBOOT),
            lab("sim", "start", "--", "--detect", "dynamic", "--delay", "login=1300"),
            dialog("ERRIDLAN", timeout=90), close_box(), mark("LAN"), status_reads(0),
        ], sim=["--detect", "dynamic"], requests=[STATUS_LOGIN]),
        S("s_wandown", "the WAN stays down after the restart: 12020, WAN; OK checks again", [
            *TO_CHOICE, choose("PPPoE"), next_(), shows("ISPPPOEPL"),
            fill("User name", "someone"), fill("Password", "password"), next_(),
            *to_sent(), dialog("ERRIDWAN", timeout=90), status_reads(0),
            ok_checks_again(), dialog("ERRIDWAN"), close_box(), mark("WAN"),
        ], sim=["--detect", "pppoe", "--working-types", "dynamic"]),
        S("s_nogateway", "no gateway in 15 reads, router answers: 12030; OK: the WAN choice", [
            *TO_STATUS, dialog("ERRNSSETTING", timeout=90), status_reads(15),
            click("OK"), shows("ISSTEP1MSG"), shows("ISWAN1PL"), no_dialog(),
        ], sim=["--detect", "dynamic", "--gateway", "0.0.0.0"], more_requests=True,
            requests=SENT_DYNAMIC + [STATUS_LOGIN] + [STATUS_PAGE] * 15),
        S("s_nogateway_lan", "no gateway in 15 reads, router silent to pings: 12010, LAN", [
            *TO_STATUS, after_request(STATUS_PAGE), in_lab("router", *IGNORE_PINGS),
            dialog("ERRIDLAN", timeout=90), status_reads(15), close_box(), mark("LAN"),
        ], sim=["--detect", "dynamic", "--gateway", "0.0.0.0"]),
        S("s_gwsilent", "the WAN gateway does not answer pings: 12030", [
            in_lab("isp", *IGNORE_PINGS),
            *TO_STATUS, dialog("ERRNSSETTING", timeout=90), status_reads(1),
            close_box(), mark("WAN"),
        ], sim=["--detect", "dynamic"]),
        S("s_staticdns", "static WAN whose DNS server does not answer: 12031", [
            *TO_CHOICE, choose("Static IP"), next_(), shows("ISSTATICPL"),
            fill("IP address", "100.64.0.9"), fill("Subnet mask", "255.255.255.0"),
            fill("Default gateway", "100.64.0.1"), fill("Primary DNS server", "100.64.1.99"),
            fill("Secondary DNS server", "100.64.1.53"), next_(),
            *to_sent(), dialog("ERRNSDNS", timeout=90), close_box(), mark("WAN"),
        ], sim=["--detect", "dynamic"]),

        # The browser's proxy.
        S("s_proxy", "proxy on, given by name, reachable: the checks pass", [
            *TO_STATUS, closing_view(), no_dialog(),
        ], sim=["--detect", "dynamic"], env={"http_proxy": "http://proxy.quvo.lab:8080/"}),
        S("s_proxyrefused", "proxy refused: the notice shows it; the third failure is 12090", [
            *TO_STATUS, proxy_notice("100.64.1.80:8099"),
            ok_checks_again(), proxy_notice("100.64.1.80:8099"),
            ok_checks_again(), dialog("ERRNSSUPPORT", timeout=60),
            close_box(), mark("WAN"),
        ], sim=["--detect", "dynamic"], env={"http_proxy": "http://100.64.1.80:8099"}),
    ]
