"""The closing view's join code in real runs: a whole run to the closing view with a wireless
network whose name and key hold the characters the Wi-Fi join text must escape, a grab of the
screen read by an independent decoder (Debian's zbarimg), and the network's name and key read
back from it exactly as typed. Their ids begin with "q"."""

import os
import subprocess

from actions import Step, checked, no_dialog
from internet_scenarios import SECURITY, TO_CHOICE, fill, next_, security_in, stored, to_sent
from status_scenarios import closing_view
from wizard_run import Failure, wait_until


def _unescape_fields(text):
    """The fields of a Wi-Fi join text ("WIFI:T:..;S:..;P:..;;") with their backslash
    escapes undone: {"T": ..., "S": ..., "P": ...}."""
    if not text.startswith("WIFI:") or not text.endswith(";;"):
        raise Failure(f"not a Wi-Fi join text: {text!r}")
    body = text[len("WIFI:"):-1]  # up to and including the last field's own ';'
    fields, key, value, i = {}, "", None, 0
    while i < len(body):
        c = body[i]
        if value is None:
            if c == ":":
                value = ""
            else:
                key += c
        elif c == "\\" and i + 1 < len(body):
            i += 1
            value += body[i]
        elif c == ";":
            fields[key], key, value = value, "", None
        else:
            value += c
        i += 1
    if key or value is not None:
        raise Failure(f"the join text ends inside a field: {text!r}")
    return fields


def _decode_screen(s):
    shot = os.path.join(s.workdir, "joincode.png")
    s.screenshot(shot)
    out = subprocess.run(["zbarimg", "--quiet", "--raw", shot], capture_output=True)
    return out.stdout.decode("utf-8").rstrip("\n")


def join_code(text, ssid, key, kind):
    """The closing view shows a QR code that decodes to exactly `text`, whose name and key
    are the typed ones, and a screen reader hears the caption with the network's name."""
    def run(s):
        s.wait_for(f"{s.texts['NSJOINCODE']} {ssid}", timeout=10)
        got = wait_until("a QR code on the screen", lambda: _decode_screen(s) or None, 10, 0.5)
        if got != text:
            raise Failure(f"the QR code reads {got!r}, not {text!r}")
        fields = _unescape_fields(got)
        want = {"T": kind, "S": ssid} | ({"P": key} if kind != "nopass" else {})
        if fields != want:
            raise Failure(f"the QR code holds {fields}, not {want}")
    return Step(f"the join code reads back {ssid!r} and {key!r}", run)


DYNAMIC = 2  # the slot of the connection-type picture that names Dynamic IP
IT_SECURITY = ["Disabilitata", "64 Bit", "WPA-PSK"]

WPA_SSID = 'Cafe;Bar,"5G":\\1'
WPA_KEY = 'pa:ss;wo,rd "q" \\x'
WEP_SSID = 'Casa\\Rossi:2,4'
WEP_KEY = 'a;b:"'
OPEN_SSID = 'Gast;Netz, "frei"'


def scenarios(Scenario):
    S = Scenario
    to_wireless = [*TO_CHOICE, checked("ISWAN1PL", DYNAMIC), next_()]
    return [
        S("q_wpa", "WPA-PSK: the closing view's QR code reads back the name and key typed", [
            *to_wireless,
            *to_sent(fill("SSID", WPA_SSID), security_in(SECURITY, 2),
                     fill("WPA passphrase", WPA_KEY)),
            closing_view(), no_dialog(),
            stored(f"wlap ZN={WPA_SSID}", "wlap CS=2", f"wlap PK={WPA_KEY}"),
            join_code('WIFI:T:WPA;S:Cafe\\;Bar\\,\\"5G\\"\\:\\\\1;'
                      'P:pa\\:ss\\;wo\\,rd \\"q\\" \\\\x;;', WPA_SSID, WPA_KEY, "WPA"),
        ], sim=["--detect", "dynamic"]),
        S("q_wep_it", "64-bit WEP in Italian: the QR code reads back the name and key", [
            *to_wireless,
            *to_sent(fill("SSID", WEP_SSID), security_in(IT_SECURITY, 1),
                     fill("Chiave WEP", WEP_KEY)),
            closing_view(), no_dialog(),
            join_code('WIFI:T:WEP;S:Casa\\\\Rossi\\:2\\,4;P:a\\;b\\:\\";;', WEP_SSID, WEP_KEY,
                      "WEP"),
        ], lang="-IT", sim=["--detect", "dynamic"]),
        S("q_open_ge", "no security in German: the QR code joins without a key", [
            *to_wireless, *to_sent(fill("SSID", OPEN_SSID)),
            closing_view(), no_dialog(),
            join_code('WIFI:T:nopass;S:Gast\\;Netz\\, \\"frei\\";;', OPEN_SSID, "", "nopass"),
        ], lang="-GE", sim=["--detect", "dynamic"]),
    ]
