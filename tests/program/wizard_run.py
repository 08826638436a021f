"""Runs the built wizard as a user meets it and reads what a screen reader hears.

A Session lives inside the PC namespace of a lab. It starts a virtual X screen (Xvfb), a
private D-Bus session bus with the accessibility bus on it, and the wizard; it clicks and
types with real X input (xdotool), presses controls through their accessibility action
where a click cannot reach, and reads the accessible names of the controls that are showing
and the router simulator's request log. Everything it starts it stops again, by process
group, in stop().
"""

import base64
import json
import os
import re
import signal
import subprocess
import time

LANG_SUFFIX = {"": "EN", "-FR": "FR", "-GE": "GE", "-IT": "IT", "-SP": "SP"}

# A session bus that also lets root in, for a wizard run as another user.
SESSION_BUS_WITH_ROOT = """<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="root"/></policy>
</busconfig>
"""


class Failure(Exception):
    """A scenario's expectation that did not hold."""


class Texts:
    """The language pack's texts, by picture name, as the wizard gives them to screen readers
    (the slots of a picture joined, runs of blanks made one space)."""

    def __init__(self, lang_dir, suffix):
        with open(os.path.join(lang_dir, suffix + ".json"), encoding="utf-8") as f:
            self._texts = json.load(f)

    def slots(self, name):
        text = self._texts[name]
        return text if isinstance(text, list) else [text]

    def __getitem__(self, name):
        return " ".join(" ".join(self.slots(name)).split())


class Node:
    """One showing control: its role, accessible name, states and place on the screen."""

    def __init__(self, acc, role, name, enabled, checked, extents, depth):
        self.acc, self.role, self.name = acc, role, name
        self.enabled, self.checked = enabled, checked
        self.x, self.y, self.width, self.height = extents
        self.depth = depth

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def __repr__(self):
        state = ("" if self.enabled else " (disabled)") + (" (checked)" if self.checked else "")
        return f"{'  ' * self.depth}{self.role} {self.name!r}{state}"


class Request:
    """One record of the simulator's request log."""

    def __init__(self, when, kind, peer, payload):
        self.when, self.kind, self.peer, self.payload = when, kind, peer, payload

    def line(self):
        """udp: the datagram; http: the request line."""
        if self.kind == "udp":
            return self.payload.decode("latin-1")
        return self.payload.split(b"\r\n", 1)[0].decode("latin-1")

    def password(self):
        """The password of the request's Basic authorization, None without one."""
        m = re.search(rb"\r\nAuthorization: Basic ([A-Za-z0-9+/=]+)\r\n", self.payload)
        if not m:
            return None
        user, _, password = base64.b64decode(m.group(1)).decode("latin-1").partition(":")
        return password if user == "admin" else None

    def __repr__(self):
        return f"{self.when:.3f} {self.kind} {self.peer} {self.line()!r}"


def read_request_log(path):
    records = []
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return records
    at = 0
    while at < len(data):
        end = data.index(b"\n", at)
        when, kind, peer, length = data[at:end].decode().split(" ")
        start = end + 1
        payload = data[start:start + int(length)]
        records.append(Request(float(when), kind, peer, payload))
        at = start + int(length) + 1
    return records


def wait_until(what, predicate, timeout, interval=0.1):
    """Polls predicate until it returns a true value, which is returned; Failure after
    timeout seconds, naming what was waited for."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f"not within {timeout:g} s: {what}")
        time.sleep(interval)


class Session:
    """The wizard on its own screen and buses, in the lab named `lab`."""

    def __init__(self, program, source_dir, workdir, lab, lang_switch="", extra_env=None,
                 display=None, user=None):
        self.program, self.source_dir, self.workdir = program, source_dir, workdir
        self.extra_env = dict(extra_env or {})
        self.display = display  # an X display to use; None: a virtual screen of its own
        # A user to run the wizard as, with no capability of its own (None: as the caller).
        self.user = user
        self.lab, self.lang_switch = lab, lang_switch
        self.texts = Texts(os.path.join(source_dir, "lang"), LANG_SUFFIX[lang_switch])
        self.env = None
        self.wizard = None
        self._started = []  # (name, Popen), stopped in reverse order
        self._app = None
        self._a11y_up = False  # the accessibility library aborts the process without it
        self._monitor_status = None  # the freeze monitor's status file, once it runs

    # --- start and stop -------------------------------------------------------------

    def start(self):
        os.makedirs(self.workdir, exist_ok=True)
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        for sub in ("dhcp", "profiles"):
            os.makedirs(os.path.join(self.workdir, sub), exist_ok=True)
        if self.user:
            # The runtime and DHCP state folders must be the user's own.
            import pwd
            who = pwd.getpwnam(self.user)
            for sub in ("runtime", "dhcp"):
                os.chown(os.path.join(self.workdir, sub), who.pw_uid, who.pw_gid)
                os.chmod(os.path.join(self.workdir, sub), 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("http_proxy", "HTTP_PROXY", "https_proxy", "no_proxy")}
        env.update({
            "XDG_RUNTIME_DIR": runtime,
            # The repair must use the lab's own DHCP client script, and never reach the
            # machine's NetworkManager: no system bus at all.
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-system-bus"),
            "QUVO_DHCP_CLIENT": "dhclient",
            "QUVO_DHCLIENT_SCRIPT": os.path.join(self.source_dir, "lab", "dhclient-script"),
            "QUVO_DHCP_STATE_DIR": os.path.join(self.workdir, "dhcp"),
            "QUVO_PROFILES_DIR": os.path.join(self.workdir, "profiles"),
            "GSETTINGS_BACKEND": "memory",
            # The network check pings the lab's public address, never the real default.
            "QUVO_PUBLIC_TEST_ADDRESS": self.lab_info("public_address"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        env.update(self.extra_env)
        self.env = env
        if self.display:
            self.env["DISPLAY"] = self.display
        else:
            self._start_display()
        self._start_buses()
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                               "XDG_RUNTIME_DIR")})
        self._log = open(os.path.join(self.workdir, "program.log"), "wb")
        args = self.as_user([self.program] + ([self.lang_switch] if self.lang_switch else []))
        self.wizard = self._spawn("wizard", args, stdout=self._log, stderr=subprocess.STDOUT)
        wait_until("the wizard's window is heard", lambda: self.find(self.texts["IDP1MSG"]),
                   20)

    def start_monitor(self, title="Parvex Installation CD"):
        """Starts the freeze monitor (freeze_monitor.py) on the wizard's window."""
        self._monitor_status = os.path.join(self.workdir, "monitor.json")
        here = os.path.dirname(os.path.abspath(__file__))
        with open(os.path.join(self.workdir, "monitor.log"), "wb") as log:
            self._spawn("freeze monitor", ["/usr/bin/python3", os.path.join(
                here, "freeze_monitor.py"), self.env["DISPLAY"], title, self._monitor_status],
                stdout=log, stderr=log)
        wait_until("the window answers the freeze monitor",
                   lambda: (self.monitor() or {}).get("answers", 0) > 0, 10, 0.05)

    def monitor(self):
        """The freeze monitor's latest status (dict), or None when it does not run."""
        if not self._monitor_status:
            return None
        try:
            with open(self._monitor_status) as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return None

    def as_user(self, args):
        """The command that runs args as self.user: its own uid and group only, and no
        capability but what the program's file grants (setpriv execs, so the pid stays).
        Without a user, args as they are."""
        if not self.user:
            return args
        import pwd
        who = pwd.getpwnam(self.user)
        self.env.update(HOME=self.env["XDG_RUNTIME_DIR"], USER=self.user, LOGNAME=self.user)
        return ["setpriv", f"--reuid={who.pw_uid}", f"--regid={who.pw_gid}", "--clear-groups",
                "--inh-caps=-all", "--", *args]

    def lab_info(self, key):
        """One fact of the lab ("quvo-lab info"), e.g. its public test address."""
        out = subprocess.run([os.path.join(self.source_dir, "lab", "quvo-lab"), "info", self.lab],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            if line.startswith(key + "="):
                return line.split("=", 1)[1]
        raise Failure(f"the lab {self.lab} has no {key}")

    def _spawn(self, name, args, **kw):
        p = subprocess.Popen(args, env=self.env, start_new_session=True, **kw)
        self._started.append((name, p))
        return p

    def _private_socket_folder(self):
        """Gives this session its own /tmp/.X11-unix. Every lab's X server takes display :0
        (each lab has its own abstract socket namespace), but the socket files of /tmp are
        shared: a client that connects by file (python-xlib) could otherwise reach another
        lab's screen. The session runs in a mount namespace of its own (ip netns exec makes
        one), so the folder mounted here is seen by nobody else."""
        outside = os.environ.get("QUVO_PROGRAM_OUTER_MNT")
        if not outside or os.readlink("/proc/self/ns/mnt") == outside:
            raise Failure("the session must run in a lab (a mount namespace of its own)")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777,size=1m", "quvo-x11",
                        "/tmp/.X11-unix"], check=True)

    def _start_display(self):
        self._private_socket_folder()
        read, write = os.pipe()
        with open(os.path.join(self.workdir, "xvfb.log"), "wb") as log:
            self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"],
                        pass_fds=(write,), stdout=log, stderr=log)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start (see xvfb.log)")
        self.env["DISPLAY"] = ":" + number

    def _start_buses(self):
        bus = os.path.join(self.env["XDG_RUNTIME_DIR"], "session-bus")
        config = ["--session"]
        if self.user:
            # The buses belong to the wizard's user; its session bus also lets in root, for
            # these checks (the accessibility bus lets root in by itself).
            path = os.path.join(self.workdir, "session-bus.conf")
            with open(path, "w") as f:
                f.write(SESSION_BUS_WITH_ROOT)
            config = ["--config-file=" + path]
        self._spawn("dbus-daemon", self.as_user(["dbus-daemon", *config, "--nofork",
                                                 "--nopidfile", "--address=unix:path=" + bus]),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
        wait_until("the session bus", lambda: os.path.exists(bus), 10, 0.02)
        with open(os.path.join(self.workdir, "at-spi.log"), "wb") as log:
            self._spawn("at-spi-bus-launcher", self.as_user(
                ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"]),
                stdout=log, stderr=log)

        def a11y_bus_up():
            r = subprocess.run(["dbus-send", "--session", "--print-reply",
                                "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.a11y.Bus.GetAddress"], env=self.env,
                               capture_output=True)
            return r.returncode == 0

        wait_until("the accessibility bus", a11y_bus_up, 10)
        self._a11y_up = True

    def stop(self):
        """Stops everything this session started, newest first."""
        for name, p in reversed(self._started):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
        self._started.clear()

    # --- what a screen reader hears ---------------------------------------------------

    def _application(self):
        # Imported only now: the accessibility library reads the display and the session
        # bus from the environment when it starts.
        import pyatspi
        from gi.repository import Atspi

        if self._app is not None:
            try:
                if self._app.name:
                    return self._app
            except Exception:
                self._app = None
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "quvo-setup":
                Atspi.Accessible.set_cache_mask(app, Atspi.Cache.NONE)
                self._app = app
                return app
        return None

    def showing(self):
        """Every showing control of the wizard's windows, in tree order."""
        import pyatspi

        nodes = []
        if not self._a11y_up:
            return nodes
        app = self._application()
        if app is None:
            return nodes

        def walk(acc, depth):
            try:
                states = acc.getState()
                if not states.contains(pyatspi.STATE_SHOWING):
                    return
                e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                nodes.append(Node(acc, acc.getRoleName(), acc.name or "",
                                  states.contains(pyatspi.STATE_ENABLED),
                                  states.contains(pyatspi.STATE_CHECKED),
                                  (e.x, e.y, e.width, e.height), depth))
                for i in range(acc.childCount):
                    walk(acc.getChildAtIndex(i), depth + 1)
            except Exception:
                return  # a control that went away while being read

        try:
            app.clearCache()
            for i in range(app.childCount):
                walk(app.getChildAtIndex(i), 0)
        except Exception:
            return []
        return nodes

    def heard(self):
        """The names of the showing controls that have one."""
        return [n.name for n in self.showing() if n.name]

    def find(self, name, role=None):
        """The showing control with exactly this name (and role), or None."""
        for n in self.showing():
            if n.name == name and (role is None or n.role == role):
                return n
        return None

    def wait_for(self, name, role=None, timeout=15):
        return wait_until(f"{role or 'a control'} named {name!r} is showing",
                          lambda: self.find(name, role), timeout)

    # --- input -------------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def click(self, name, role=None, timeout=15):
        """Moves the mouse onto the named control and clicks it."""
        node = self.wait_for(name, role, timeout)
        x, y = node.centre()
        self.click_at(x, y)
        return node

    def click_at(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        # Far apart in time from any next click, so that two clicks never make a double
        # click by accident.
        time.sleep(0.6)

    def press(self, name, role=None, timeout=15):
        """Presses the named control through its accessibility action."""
        node = self.wait_for(name, role, timeout)
        node.acc.queryAction().doAction(0)
        return node

    def type_text(self, text):
        """Types into the control under the mouse, key by key."""
        self._map_keysyms(text)
        self.xdotool("type", "--delay", "30", text)

    def _map_keysyms(self, text):
        """Gives each character of the text that the screen's keyboard lacks a spare key for
        good. Left to itself, xdotool maps such a key only for the moment of the press; a
        program that re-reads the keymap on the change can then read it already restored
        and take the key for another character (seen under load: "passé" arrived as
        "pass")."""
        from Xlib import display
        missing = sorted({c for c in text if ord(c) > 0x7e})
        if not missing:
            return
        d = display.Display(self.env["DISPLAY"])
        try:
            first = d.display.info.min_keycode
            count = d.display.info.max_keycode - first + 1
            table = d.get_keyboard_mapping(first, count)
            for c in missing:
                keysym = ord(c) if ord(c) <= 0xff else 0x01000000 + ord(c)
                if any(keysym in row for row in table):
                    continue
                spare = next(i for i in range(count - 1, -1, -1) if not any(table[i]))
                row = [keysym] * len(table[spare])
                d.change_keyboard_mapping(first + spare, [row])
                table[spare] = row
            d.sync()
        finally:
            d.close()
        # The program hears the change before the first key, and reads the new map.
        time.sleep(0.3)

    def close_window(self, title="Parvex Installation CD"):
        """Asks the window to close as a window manager's close does (WM_DELETE_WINDOW)."""
        from Xlib import X, display, protocol
        d = display.Display(self.env["DISPLAY"])
        try:
            wm_protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            target = None
            for w in d.screen().root.query_tree().children:
                if (w.get_wm_name() == title and
                        w.get_attributes().map_state == X.IsViewable):
                    target = w
            if target is None:
                raise Failure(f"no window titled {title!r} to close")
            event = protocol.event.ClientMessage(window=target, client_type=wm_protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            target.send_event(event, event_mask=X.NoEventMask)
            d.sync()  # a round trip: the server has handled the event before we hang up
        finally:
            d.close()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # --- the lab -----------------------------------------------------------------------

    def lab_tool(self, *args):
        subprocess.run([os.path.join(self.source_dir, "lab", "quvo-lab"), *args], check=True,
                       stdout=subprocess.DEVNULL)

    def requests(self):
        return read_request_log(f"/run/quvo-lab/{self.lab}/requests.log")

    def program_output(self):
        try:
            with open(os.path.join(self.workdir, "program.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""
