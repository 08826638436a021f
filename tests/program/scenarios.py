"""The table of real-program runs. Each scenario is one CTest test (program.<id>) in its own
lab named "p<id>": the lab's options, the wizard's language switch, the steps, and the
requests the router must have received, in order (udp: the datagram; http: the request
line), with the password each HTTP request carried where that matters.

To add a scenario, add a row; `ctest -R program.` runs the table."""

from actions import (TO_DETECTION, button, buttons, checked, click, click_text, close_box,
                     close_window_exits, dialog, hears, in_pc, internet_page, lab, no_dialog,
                     press, shows, start_clock, took_at_least, type_into, until_request)


class Scenario:
    def __init__(self, id, what, steps, pc="fixed", lab_args=(), sim=(), lang="",
                 requests=None, passwords=None, more_requests=False, env=None,
                 freeze_limit=None, timeout=240):
        self.id, self.what, self.steps = id, what, steps
        self.env = dict(env or {})  # more environment for the wizard (a proxy setting ...)
        self.pc, self.lab_args, self.sim, self.lang = pc, list(lab_args), list(sim), lang
        self.requests = requests  # None: not checked
        self.passwords = passwords  # None: not checked; else one per HTTP request, in order
        # True when the run ends on a page that goes on asking the router: then `requests`
        # (and `passwords`) are only the first ones.
        self.more_requests = more_requests
        # Seconds the window may go without answering a window manager's ping (None: not
        # watched); checked at the end of the run.
        self.freeze_limit = freeze_limit
        self.timeout = timeout  # seconds CTest gives the whole run, lab included


QD = "QD"
PROBE = "GET / HTTP/1.0"
LOGIN = "GET /quvo.htm?rc=&rf=0004 HTTP/1.0"
DETECTED = [QD, PROBE, LOGIN]
# Slots of the connection-type picture that name its options.
DYNAMIC, STATIC, PPPOE, OTHER = 2, 4, 6, 8

SCENARIOS = [
    Scenario("steps", "install steps 1 to 3 with Next and Back; nothing is sent", [
        shows("IDP1MSG"), shows("IDSTEP1MSG"), buttons(back=False),
        button("BTNNEXT"), shows("IDP2MSG"), shows("IDSTEP2MSG"), buttons(),
        button("BTNNEXT"), shows("IDP3MSG"), buttons(),
        button("BTNBACK"), shows("IDP2MSG"),
        button("BTNBACK"), shows("IDP1MSG"), buttons(back=False),
        press("Next"), shows("IDP2MSG"),
    ], requests=[]),

    # The router is found and logged into: the internet-setting page follows by itself.
    Scenario("dhcp", "PC with a lease from the router: detected, on to the next page", [
        *TO_DETECTION, internet_page(), no_dialog(),
        checked("ISWAN1PL", DYNAMIC),
    ], pc="dhcp", sim=["--detect", "dynamic"], requests=DETECTED, more_requests=True),
    Scenario("pppoe_es", "screen readers hear the options and boxes by name (Spanish)", [
        *TO_DETECTION, internet_page(),
        checked("ISWAN1PL", PPPOE), hears("IP dinámica", "radio button"),
        button("BTNNEXT"), shows("ISPPPOEPL"),
        hears("Usuario", "text"), hears("Contraseña", "password text"),
        hears("Nombre del servicio", "text"),
    ], lang="-SP", sim=["--detect", "pppoe"]),
    Scenario("fixed", "PC at 192.168.0.100, gateway 192.168.0.1: it fits, detected", [
        *TO_DETECTION, internet_page(), no_dialog(),
    ], pc="fixed", requests=DETECTED, more_requests=True),

    # A fixed address on another network.
    Scenario("misfit", "fixed address that does not fit, DHCP server on: OK repairs", [
        *TO_DETECTION, dialog("ERRIDDHCP"),
        click("OK"), internet_page(timeout=60), no_dialog(),
    ], pc="foreign", lab_args=["--dhcp-server"], requests=[QD] + DETECTED,
        more_requests=True),
    Scenario("misfit_nodhcp", "fixed address that does not fit, no DHCP server: OK closes", [
        *TO_DETECTION, dialog("ERRIDLOGIN"),
        click("OK"), no_dialog(), buttons(next=False),
    ], pc="foreign", requests=[QD]),

    # Nothing answers.
    Scenario("noaddr", "no address: after the tries, OK detects again", [
        *TO_DETECTION[:-2], start_clock(), *TO_DETECTION[-2:],
        dialog("ERRIDLAN", timeout=40), took_at_least(9),
        in_pc("ip", "address", "add", "192.168.0.100/24", "dev", "eth0"),
        in_pc("ip", "route", "add", "default", "via", "192.168.0.1"),
        click("OK"), internet_page(), no_dialog(),
    ], pc="none", requests=DETECTED, more_requests=True),
    Scenario("nodisc", "the router ignores the discovery: OK tries again, in vain", [
        *TO_DETECTION, dialog("ERRIDLAN"),
        click("OK"), until_request(QD), dialog("ERRIDLAN"),
        close_box(), no_dialog(), buttons(next=False),
    ], sim=["--fault", "no-discovery"], requests=[QD, QD]),
    Scenario("unplugged", "cable pulled: nothing reaches the router", [
        lab("unplug"),
        *TO_DETECTION, dialog("ERRIDLAN", timeout=40),
        close_box(), no_dialog(), buttons(next=False),
    ], requests=[]),

    # The router answers, but the login fails.
    Scenario("password", "router password: typed into the dialog (in German), OK logs in", [
        *TO_DETECTION, dialog("ERRIDPWD"),
        hears("Kennwort", "password text"),
        type_into("Kennwort", "secret", "password text"),
        click("OK"), internet_page(), no_dialog(),
    ], lang="-GE", sim=["--password", "secret"], requests=[QD, PROBE] + DETECTED,
        passwords=["", "secret", "secret"], more_requests=True),
    Scenario("forgot", "the password dialog's link: the login help, OK only closes", [
        *TO_DETECTION, dialog("ERRIDPWD"),
        click_text("ERRIDPWD", 2, "link"), shows("ERRIDLOGIN"),
        click("OK"), no_dialog(), buttons(next=False),
    ], lang="-FR", sim=["--password", "secret"], requests=[QD, PROBE]),
    Scenario("wandown", "the router's WAN is down: OK checks again", [
        *TO_DETECTION, dialog("ERRIDWAN"),
        click("OK"), until_request(LOGIN), dialog("ERRIDWAN"),
        close_box(), no_dialog(), buttons(next=False),
    ], sim=["--wan", "down"], requests=DETECTED + DETECTED),
    Scenario("slowlogin", "the login page answers after 1300 ms: too late", [
        *TO_DETECTION, dialog("ERRIDLAN"),
        close_box(), no_dialog(), buttons(next=False),
    ], lang="-IT", sim=["--delay", "login=1300"], requests=DETECTED),

    # The window is closed while the detection waits for the router.
    # Closed while the password probe waits, the run must not go on to the login page. What
    # counts is the time: a request that reached the router before the close is no fault.
    Scenario("closed", "window closed during the detection: exit 0, nothing sent after", [
        *TO_DETECTION, until_request(PROBE), close_window_exits(),
    ], requests=[QD, PROBE], more_requests=True),
]

# The internet-setting page's rows live in their own file.
import internet_scenarios  # noqa: E402  (its rows are built with Scenario, above)

SCENARIOS += internet_scenarios.scenarios(Scenario)

# The network-status page's rows and the whole runs.
import status_scenarios  # noqa: E402

SCENARIOS += status_scenarios.scenarios(Scenario)

# The closing view's join code.
import qr_scenarios  # noqa: E402

SCENARIOS += qr_scenarios.scenarios(Scenario)

# Routers that misbehave at every request of a run.
import hostile_scenarios  # noqa: E402

SCENARIOS += hostile_scenarios.scenarios(Scenario)


def by_id(id):
    for s in SCENARIOS:
        if s.id == id:
            return s
    raise KeyError(id)


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["--timeouts"]:
        print(";".join(str(s.timeout) for s in SCENARIOS))
    else:
        print(";".join(s.id for s in SCENARIOS))
