"""The steps a scenario is made of. Each is a small object that acts on a Session or checks
what it hears, and describes itself for the failure report."""

import time

from wizard_run import Failure, wait_until


class Step:
    def __init__(self, text, run):
        self.text, self._run = text, run

    def __call__(self, s):
        self._run(s)

    def __repr__(self):
        return self.text


def click(name, role="push button"):
    """Clicks the showing control of that accessible name (a button by default)."""
    return Step(f"click {name!r}", lambda s: s.click(name, role))


def button(picture):
    """Clicks the page button whose picture this is (BTNNEXT ...), in the run's language."""
    return Step(f"click {picture}", lambda s: s.click(s.texts[picture], "push button"))


def press(name, role=None):
    """Presses the control through its accessibility action, as a screen reader does."""
    return Step(f"press {name!r} by its accessibility action", lambda s: s.press(name, role))


def click_text(picture, slot, role=None):
    """Clicks the control named by one slot of a picture's text (a link, a field)."""
    def run(s):
        s.click(" ".join(s.texts.slots(picture)[slot].split()), role)
    return Step(f"click the control named by {picture} slot {slot}", run)


def type_into(name, text, role=None):
    """Clicks into the named box and types the text key by key."""
    def run(s):
        s.click(name, role)
        s.type_text(text)
    return Step(f"type {text!r} into {name!r}", run)


def shows(picture, timeout=15):
    """Waits until the picture's text (its accessible name) is heard."""
    def run(s):
        s.wait_for(s.texts[picture], timeout=timeout)
    return Step(f"hear {picture}", run)


def hears(name, role=None, timeout=15):
    """Waits until a control of exactly this name (and role) is heard."""
    return Step(f"hear {role or 'a control'} {name!r}",
                lambda s: s.wait_for(name, role, timeout))


def checked(picture, slot, role="radio button"):
    """Waits until the option named by a slot of a picture's text is the checked one."""
    def run(s):
        name = " ".join(s.texts.slots(picture)[slot].split())
        wait_until(f"{role} {name!r} is checked",
                   lambda: (n := s.find(name, role)) is not None and n.checked, 15)
    return Step(f"the option of {picture} slot {slot} is checked", run)


def dialog(picture, timeout=30):
    """Waits for the error dialog with the picture's message, and for its OK button."""
    def run(s):
        s.wait_for(s.texts[picture], timeout=timeout)
        s.wait_for("OK", "push button", 5)
    return Step(f"the error dialog shows {picture}", run)


def no_dialog():
    def run(s):
        if s.find("OK", "push button"):
            raise Failure("an error dialog is open")
    return Step("no error dialog is open", run)


def internet_page(timeout=30):
    """Waits until the internet-setting page is in front: one of its side texts is heard."""
    def run(s):
        texts = [s.texts[f"ISSTEP{n}MSG"] for n in range(5)]
        wait_until("the internet-setting page is in front",
                   lambda: any(t in texts for t in s.heard()), timeout)
        if s.find(s.texts["IDSTEP4MSG"]):
            raise Failure("the install-device page is still showing")
    return Step("the internet-setting page is in front", run)


def buttons(exit=True, back=True, next=True):
    """The page's Exit, Back and Next buttons are enabled as given."""
    want = {"Exit": exit, "Back": back, "Next": next}

    def run(s):
        def matches():
            got = {}
            for name in want:
                node = s.find(s.texts["BTN" + name.upper()], "push button")
                got[name] = node is not None and node.enabled
            return got == want or None
        wait_until(f"buttons enabled as {want}", matches, 5)
    return Step(f"buttons {want}", run)


def close_box():
    """Clicks the dialog's close box (its top right corner)."""
    def run(s):
        ok = s.wait_for("OK", "push button", 5)
        # The dialog: the smallest window around its OK button (the main window lies
        # under it).
        windows = [n for n in s.showing() if n.depth == 0 and
                   n.x <= ok.x < n.x + n.width and n.y <= ok.y < n.y + n.height]
        box = min(windows, key=lambda n: n.width * n.height)
        s.click_at(box.x + box.width - 13, box.y + 12)
    return Step("click the dialog's close box", run)


def lab(*args):
    """Runs a lab command on this scenario's lab (unplug, plug, sim ...)."""
    return Step(f"lab {' '.join(args)}", lambda s: s.lab_tool(args[0], s.lab, *args[1:]))


def in_pc(*command):
    """Runs a command in the PC's namespace (the session runs there)."""
    import subprocess
    return Step(f"in the PC: {' '.join(command)}",
                lambda s: subprocess.run(command, check=True))


def until_request(line_start, timeout=20):
    """Waits until the router has received a request whose line starts so."""
    def run(s):
        wait_until(f"a request {line_start!r} reached the router",
                   lambda: any(r.line().startswith(line_start) for r in s.requests()),
                   timeout, 0.02)
    return Step(f"wait for request {line_start!r}", run)


def close_window_exits():
    """Closes the window as the window manager does; the program must end with 0 within
    a few seconds, and the router must get nothing after the close."""
    def run(s):
        closed_at = time.time()
        s.close_window()
        try:
            code = s.wizard.wait(5)
        except Exception:
            try:
                s.wizard.wait(20)
                later = f"it ended {time.time() - closed_at:.1f} s after"
            except Exception:
                later = "it was still running 25 s after"
            raise Failure(f"the program did not end within 5 s of the window's close; {later}")
        print(f"the program ended {time.time() - closed_at:.2f} s after the close")
        if code != 0:
            raise Failure(f"the program ended with {code}, not 0")
        time.sleep(2)  # anything still under way would reach the router by now
        late = [r for r in s.requests() if r.when > closed_at]
        if late:
            raise Failure(f"the router got requests after the close: {late}")
    return Step("close the window: exit 0, nothing sent after", run)


def start_clock():
    """Notes the time, for took_at_least."""
    def run(s):
        s.clock = time.monotonic()
    return Step("start the clock", run)


def took_at_least(seconds):
    """At least this long has passed since start_clock: a wait the wizard must make."""
    def run(s):
        took = time.monotonic() - s.clock
        if took < seconds:
            raise Failure(f"only {took:.1f} s passed, not {seconds} s")
    return Step(f"at least {seconds} s since the clock started", run)


def wait(seconds):
    return Step(f"wait {seconds} s", lambda s: time.sleep(seconds))


# Install steps 1 to 3, then Next on step 3 starts the detection.
TO_DETECTION = [
    button("BTNNEXT"), shows("IDP2MSG"),
    button("BTNNEXT"), shows("IDP3MSG"),
    button("BTNNEXT"), shows("IDSTEP4MSG"),
]
