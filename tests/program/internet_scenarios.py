"""The internet-setting page's rows of the real-program table: the WAN type choice and its
preselection, the fields of each type and what the router stores of them, the input checks,
the wireless settings and the sending with the restart. Their ids begin with "i"."""

import base64
import http.client
import os
import time

from actions import (TO_DETECTION, Step, close_window_exits, dialog, hears, internet_page,
                     no_dialog, shows, until_request)
from wizard_run import Failure, wait_until

QD = "QD"
PROBE = "GET / HTTP/1.0"
LOGIN = "GET /quvo.htm?rc=&rf=0004 HTTP/1.0"
SYSINFO = "GET /sysinfo.htm HTTP/1.0"
REBOOT = "GET /cgi-bin/rebo? HTTP/1.0"
PRIM_DYNAMIC = "GET /cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0100&lf=0037&ai=0&DF01=x HTTP/1.0"
WLAP_OPEN = ("GET /cgi-bin/wlap?RC=@&rf=0010&Xf=1&KM0=x&ZW0=o&rd=quvo&ZN=Default&ZC=6&CS=0 "
             "HTTP/1.0")
# Detection, then the internet page's own reading of the detected type.
TO_PAGE = [QD, PROBE, LOGIN, LOGIN]

L2TP = "org.freedesktop.NetworkManager.l2tp"
KEY_MARK = 7  # the key's mark sits 7 pixels below its box's top, the others 5


# --- steps of this page ---------------------------------------------------------------------

def _press_when_enabled(picture):
    """Clicks a page button once it is enabled again (a step under way disables it)."""
    def run(s):
        name = s.texts[picture]
        wait_until(f"{picture} is enabled", lambda: (lambda n: n is not None and n.enabled)(
            s.find(name, "push button")), 15)
        s.click(name, "push button")
    return Step(f"click {picture} once enabled", run)


def next_():
    return _press_when_enabled("BTNNEXT")


def back():
    return _press_when_enabled("BTNBACK")


def choose(option):
    """Clicks a radio button of the page by the option its picture draws."""
    return Step(f"choose {option!r}", lambda s: s.click(option, "radio button"))


def checked(option):
    """The radio button of that option is showing and checked."""
    def run(s):
        import pyatspi
        node = s.wait_for(option, "radio button")
        wait_until(f"{option!r} is checked",
                   lambda: node.acc.getState().contains(pyatspi.STATE_CHECKED), 5)
    return Step(f"{option!r} is checked", run)


def _box(s, name):
    for role in ("text", "password text"):
        node = s.find(name, role)
        if node:
            return node
    return s.wait_for(name, "text")


def fill(name, text):
    """Clicks into the named box, selects what it holds and types the text key by key."""
    def run(s):
        node = _box(s, name)
        s.click_at(*node.centre())
        s.xdotool("key", "ctrl+a", "BackSpace")
        if text:
            s.type_text(text)
    return Step(f"type {text!r} into {name!r}", run)


def holds(name, text):
    """The named box shows exactly this text."""
    def run(s):
        def now():
            return _box(s, name).acc.queryText().getText(0, -1)
        wait_until(f"{name!r} holds {text!r} (it holds {now()!r})", lambda: now() == text, 5)
    return Step(f"{name!r} holds {text!r}", run)


# The security choices as the English list shows them (a list is heard by its current item).
SECURITY = ["Disable", "64 Bit", "WPA-PSK"]


def security_in(names, index):
    """Picks a security choice with the keyboard, as a user would; `names` are the list's
    items in the run's language (the list is found by the item it shows)."""
    def run(s):
        node = wait_until("the security list", lambda: next(
            (n for n in s.showing() if n.role == "combo box" and n.name in names), None), 15)
        s.click_at(*node.centre())
        s.xdotool("key", "--delay", "80", "Home", *(["Down"] * index), "Return")
        s.wait_for(names[index], "combo box", 5)
    return Step(f"security choice {names[index]!r}", run)


def security(index):
    """Picks a security choice from the English list."""
    return security_in(SECURITY, index)


def not_showing(name):
    def run(s):
        time.sleep(0.3)
        if s.find(name):
            raise Failure(f"{name!r} is showing")
    return Step(f"{name!r} is not showing", run)


def marks(*fields):
    """Exactly one error mark per field, beside it: a field is its box's name, with the
    mark 5 pixels below the box's top, or (name, pixels below the top)."""
    fields = [f if isinstance(f, tuple) else (f, 5) for f in fields]

    def run(s):
        def placed():
            got = sorted(n.y for n in s.showing() if n.name == "Input error")
            want = sorted(_box(s, name).y + dy for name, dy in fields)
            return got == want or None
        wait_until(f"error marks beside {fields}", placed, 5)
    return Step(f"error marks beside {fields}", run)


def profile(name, text):
    """Puts a connection profile on the PC (read when the page looks for one)."""
    def run(s):
        path = os.path.join(s.workdir, "profiles", name + ".nmconnection")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o600)
    return Step(f"connection profile {name}", run)


def double_click_next():
    def run(s):
        node = s.wait_for(s.texts["BTNNEXT"], "push button")
        x, y = node.centre()
        s.xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "60", "1")
        time.sleep(1)
    return Step("double click on Next", run)


def next_enabled(enabled=True):
    """The page's Next button is showing and enabled (or disabled)."""
    def run(s):
        def now():
            node = s.find(s.texts["BTNNEXT"], "push button")
            return node is not None and node.enabled == enabled
        wait_until(f"Next is {'enabled' if enabled else 'disabled'}", now, 5)
    return Step(f"Next {'enabled' if enabled else 'disabled'}", run)


def step_done():
    """The step under way has ended: the page's Back button is enabled again."""
    def run(s):
        wait_until("the step has ended", lambda: (lambda n: n is not None and n.enabled)(
            s.find(s.texts["BTNBACK"], "push button")), 15)
    return Step("the step has ended", run)


def no_command():
    def run(s):
        sent = [r.line() for r in s.requests() if "/cgi-bin/" in r.line()]
        if sent:
            raise Failure(f"commands were sent: {sent}")
    return Step("no command sent", run)


def stored(*lines, password=""):
    """After the restart, the router's settings page lists exactly these stored values."""
    def fetch():
        c = http.client.HTTPConnection("192.168.0.1", 80, timeout=2)
        try:
            auth = base64.b64encode(f"admin:{password}".encode()).decode()
            c.request("GET", "/settings.htm", headers={"Authorization": "Basic " + auth})
            r = c.getresponse()
            return r.read().decode("latin-1") if r.status == 200 else None
        except OSError:
            return None
        finally:
            c.close()

    def run(s):
        wait_until("the restart command", lambda: any(r.line() == REBOOT for r in s.requests()),
                   60, 0.2)
        page = wait_until("the router's settings page after its restart", fetch, 30, 0.5)
        have = [ln.strip()[:-len("<BR>")] for ln in page.splitlines()
                if ln.startswith(("prim ", "wlap ")) and ln.strip().endswith("<BR>")]
        missing = [ln for ln in lines if ln not in have]
        if missing:
            raise Failure(f"the router did not store {missing}; it has {have}")
    return Step(f"the router stored {lines}", run)


# The way to the wireless step and on to the sending, with the network name "Home".
def to_sent(*wireless):
    return [shows("ISSTEP3MSG"), *wireless, next_(), shows("ISP4MSG1"), no_command(),
            next_(), shows("ISP4MSG2")]


SENT_OPEN = ["wlap ZN=Default", "wlap CS=0"]

# From the start to the type choice, once the page has read the detected type.
TO_CHOICE = [*TO_DETECTION, internet_page(), shows("ISSTEP1MSG"), next_enabled()]

# --- the rows -------------------------------------------------------------------------------


def scenarios(Scenario):
    S = Scenario
    return [
        # Each type with its fields typed: the router stores exactly what was typed.
        S("i_dynamic", "Dynamic IP: passes the fields, sends, stores", [
            *TO_CHOICE, checked("Dynamic IP"), next_(),
            *to_sent(), stored("prim Wt=0100", *SENT_OPEN),
        ], sim=["--detect", "dynamic"], requests=TO_PAGE + [SYSINFO], more_requests=True),
        S("i_static", "Static IP: five addresses typed and stored", [
            *TO_CHOICE, choose("Static IP"), next_(),
            shows("ISSTATICPL"),
            fill("IP address", " 100.64.0.9 "), fill("Subnet mask", "255.255.255.0"),
            fill("Default gateway", "100.64.0.1"), fill("Primary DNS server", "100.64.1.53"),
            fill("Secondary DNS server", "0.0.0.0"),
            next_(), *to_sent(),  # the address is sent without the blanks around it
            stored("prim Wt=0000", "prim WI=100.64.0.9", "prim WN=255.255.255.0",
                   "prim WG=100.64.0.1", "prim ID00=100.64.1.53", "prim ID01=0.0.0.0"),
        ], sim=["--detect", "dynamic"], more_requests=True),
        S("i_pppoe", "PPPoE with & = # % + and blanks in every value; WEP key", [
            *TO_CHOICE, checked("PPPoE"), next_(), shows("ISPPPOEPL"),
            fill("User name", "user name&=#%+"), fill("Password", "p&s=w#r%d+ x"),
            fill("Service name", "svc &=#%+"), next_(),
            *to_sent(fill("SSID", "My &=#%+ net"), security(1), fill("WEP key", "&=#%+")),
            stored("prim Wt=0200", "prim IU0=user name&=#%+", "prim IW0=p&s=w#r%d+ x",
                   "prim IT0=svc &=#%+", "wlap ZN=My &=#%+ net", "wlap CS=1",
                   "wlap ZO0=&=#%+", "wlap ZC=6"),
        ], sim=["--detect", "pppoe"], more_requests=True),
        S("i_pptp", "PPTP: addresses, account and password", [
            *TO_CHOICE, choose("Other"), next_(), choose("PPTP"), next_(),
            shows("ISPPTPPL"),
            fill("IP address", "10.1.2.3"), fill("Subnet mask", "255.0.0.0"),
            fill("Server IP address", "10.0.0.1"), fill("User name", "pptp user"),
            fill("Password", "pptp&pw"), next_(),
            *to_sent(),
            stored("prim Wt=0300", "prim WI=10.1.2.3", "prim WN=255.0.0.0",
                   "prim WG=10.0.0.1", "prim IU0=pptp user", "prim IW0=pptp&pw"),
        ], sim=["--detect", "pppoe"], more_requests=True),
        S("i_l2tp", "L2TP: static addresses, server by name", [
            *TO_CHOICE, choose("Other"), next_(), checked("L2TP"), next_(),
            shows("ISL2TPPL"), choose("Static IP"),
            fill("IP address", "10.1.2.3"), fill("Subnet mask", "255.0.0.0"),
            fill("Gateway", "10.0.0.254"), fill("Server address", "l2tp.example"),
            fill("User name", "l2tp-user"), fill("Password", "l2tp pw"), next_(),
            *to_sent(),
            stored("prim Wt=0700", "prim WI=10.1.2.3", "prim WN=255.0.0.0",
                   "prim WG=10.0.0.254", "prim DI0=l2tp.example", "prim IU0=l2tp-user",
                   "prim IW0=l2tp pw"),
        ], sim=["--detect", "pppoe"], more_requests=True),
        S("i_bigpond", "BigPond: account, password, login server", [
            *TO_CHOICE, choose("Other"), next_(), choose("BigPond"), next_(),
            shows("ISBIGPONDPL"),
            fill("User name", "bp-user"), fill("Password", "bp%pw"),
            fill("Login server", "sm-server"), next_(),
            *to_sent(),
            stored("prim Wt=0101", "prim IU0=bp-user", "prim IW0=bp%pw", "prim IT0=sm-server"),
        ], sim=["--detect", "pppoe"], more_requests=True),
        S("i_telia", "Telia: user name and password", [
            *TO_CHOICE, choose("Other"), next_(), choose("Telia"), next_(),
            shows("ISTELIAPL"),
            fill("User name", "telia-user"), fill("Password", "telia+pw"), next_(),
            *to_sent(),
            stored("prim Wt=0104", "prim IU0=telia-user", "prim IW0=telia+pw"),
        ], sim=["--detect", "pppoe"], more_requests=True),

        # The detected type and the PC's profiles preselect.
        S("i_dynskip", "router reports a dynamic address: Next passes the fields both ways", [
            *TO_CHOICE, checked("Dynamic IP"),
            next_(), shows("ISSTEP3MSG"), shows("ISWLANPL"),
            back(), shows("ISSTEP1MSG"), shows("ISWAN1PL"), checked("Dynamic IP"),
            no_dialog(), no_command(),
        ], sim=["--detect", "dynamic"], requests=TO_PAGE + [SYSINFO]),
        S("i_l2tpprof", "no type detected, an L2TP profile on the PC: Other, then L2TP", [
            profile("office", "[connection]\nid=Office\ntype=vpn\n\n[vpn]\n"
                    "gateway=vpn.office.example\nuser=l2tp-user\nservice-type=" + L2TP + "\n"),
            *TO_CHOICE, checked("Other"), next_(), shows("ISWAN2PL"),
            checked("L2TP"), next_(), shows("ISL2TPPL"),
            holds("User name", "l2tp-user"), holds("Server address", "vpn.office.example"),
        ], sim=["--detect", "undetected"], requests=TO_PAGE),
        S("i_pppoeprof", "a PPPoE profile on the PC: user and service name, not the password", [
            profile("dsl", "[connection]\nid=DSL\ntype=pppoe\n\n[pppoe]\n"
                    "username=home@isp.example\nservice=ISP-Broadband\npassword=secret\n"),
            *TO_CHOICE, checked("PPPoE"), next_(), shows("ISPPPOEPL"),
            holds("User name", "home@isp.example"), holds("Service name", "ISP-Broadband"),
            holds("Password", ""),
        ], sim=["--detect", "pppoe"], requests=TO_PAGE),

        # Bad input: marks at their places, the page stays, nothing is sent.
        S("i_badinput", "bad input on each panel: marks, the page stays, nothing sent", [
            *TO_CHOICE, choose("Static IP"), next_(), shows("ISSTATICPL"),
            fill("IP address", "255.255.255.255"), fill("Subnet mask", ""), next_(),
            marks("IP address", "Subnet mask"), shows("ISSTATICPL"),
            back(), shows("ISWAN1PL"), not_showing("Input error"),
            choose("PPPoE"), next_(), shows("ISPPPOEPL"),
            fill("User name", ""), fill("Password", "pass\u00e9"), next_(),
            marks("User name", "Password"), shows("ISPPPOEPL"),
            fill("User name", "someone"), fill("Password", "password"), next_(),
            shows("ISSTEP3MSG"), not_showing("Input error"),
            fill("SSID", ""), security(1), fill("WEP key", "abcd"), next_(),
            marks("SSID", ("WEP key", KEY_MARK)), shows("WEPKEYDESCERR"),
            fill("SSID", "Home"), security(2), not_showing("Input error"),
            fill("WPA passphrase", "abcdefg"), next_(),
            marks(("WPA passphrase", KEY_MARK)), shows("WPAKEYDESCERR"), shows("ISSTEP3MSG"),
            no_dialog(), no_command(),
        ], sim=["--detect", "dynamic"], requests=TO_PAGE + [SYSINFO]),

        # The channel list.
        S("i_chanfail", "channel page fails: Next off, no dialog; Back and Next turn it on", [
            *TO_CHOICE, next_(), shows("ISSTEP3MSG"),
            step_done(), no_dialog(), next_enabled(False),
            back(), shows("ISSTEP1MSG"), next_(), shows("ISSTEP3MSG"), next_enabled(),
        ], sim=["--detect", "dynamic", "--fault", "close@sysinfo"],
            requests=TO_PAGE + [SYSINFO]),

        # The sending.
        S("i_wanfail", "WAN command fails: 11010, no wireless or restart command", [
            *TO_CHOICE, next_(), *to_sent(), dialog("ERRIDLAN"),
        ], sim=["--detect", "dynamic", "--fault", "refuse@prim"],
            requests=TO_PAGE + [SYSINFO, PRIM_DYNAMIC]),
        S("i_silent", "router silent after the restart: 11010, the page stays on step 6", [
            *TO_CHOICE, next_(), *to_sent(),
            dialog("ERRIDLAN", timeout=60), shows("ISP4MSG2"),
        ], sim=["--detect", "dynamic", "--restart-seconds", "40"],
            requests=TO_PAGE + [SYSINFO, PRIM_DYNAMIC, WLAP_OPEN, REBOOT]),
        S("i_closed", "window closed while sending: exit 0, nothing sent after the close", [
            *TO_CHOICE, next_(), *to_sent(), until_request("GET /cgi-bin/prim?"),
            close_window_exits(),
        ], sim=["--detect", "dynamic"], requests=TO_PAGE + [SYSINFO, PRIM_DYNAMIC]),
        S("i_dblclick", "double click on Next at the wireless step: one step, nothing sent", [
            *TO_CHOICE, next_(), shows("ISSTEP3MSG"),
            next_enabled(), double_click_next(), shows("ISP4MSG1"), no_command(),
        ], sim=["--detect", "dynamic"], requests=TO_PAGE + [SYSINFO]),
        S("i_wpaback", "WPA key typed, Back, Next: Disable shown, key box gone, open sent", [
            *TO_CHOICE, next_(), shows("ISSTEP3MSG"),
            security(2), fill("WPA passphrase", "a good passphrase"), next_(),
            shows("ISP4MSG1"), back(), shows("ISSTEP3MSG"), hears("Disable", "combo box"),
            not_showing("WPA passphrase"), not_showing("WEP key"),
            next_(), shows("ISP4MSG1"), next_(), stored("wlap CS=0"),
        ], sim=["--detect", "dynamic"], more_requests=True),
    ]

