#!/usr/bin/python3
"""Watches whether a window keeps answering, as a window manager does.

  freeze_monitor.py DISPLAY TITLE STATUSFILE [--interval S]

Sends the window titled TITLE a _NET_WM_PING client message every S seconds (0.2 by default)
and waits for its answer on the root window. A toolkit answers these from its event loop, so
a program whose user-interface thread is blocked does not answer until it runs again. The
monitor writes, after every ping, one JSON line to STATUSFILE (replacing it):
  {"longest": seconds, "since": seconds, "answers": n, "ended": false}
"longest" is the longest time a ping waited for its answer; "since" is how long the oldest
unanswered ping has waited now (0 when all are answered). Each wait counts from the ping's
own sending, so a monitor that was itself not scheduled for a while sees no gap from that.
It runs until SIGTERM, or until the window is gone ("ended": true)."""

import json
import os
import select
import signal
import sys
import time

from Xlib import X, display, error, protocol


def find_window(d, title):
    for w in d.screen().root.query_tree().children:
        try:
            if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                return w
        except error.XError:
            continue
    return None


def write_status(path, status):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(status, f)
    os.replace(tmp, path)


def main():
    name, title, path = sys.argv[1:4]
    interval = float(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[4] == "--interval" else 0.2
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))

    d = display.Display(name)
    root = d.screen().root
    # The answer is sent to the root window with the structure and substructure masks;
    # no window manager runs here, so nobody else holds the redirect.
    root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    ping = d.intern_atom("_NET_WM_PING")
    window = None
    deadline = time.monotonic() + 20
    while window is None:
        window = find_window(d, title)
        if window is None:
            if time.monotonic() > deadline:
                sys.exit(f"no window titled {title!r}")
            time.sleep(0.1)

    serial = 0
    sent = {}  # serial -> when it was sent, for the pings not answered yet
    longest = 0.0
    answers = 0
    ended = False
    next_ping = time.monotonic()

    def waiting(now):
        return now - min(sent.values()) if sent else 0.0

    while running[0] and not ended:
        now = time.monotonic()
        if now >= next_ping:
            serial += 1
            event = protocol.event.ClientMessage(
                window=window, client_type=wm_protocols,
                data=(32, [ping, serial, window.id, 0, 0]))
            try:
                window.send_event(event, event_mask=X.NoEventMask)
                d.flush()
            except (error.XError, ConnectionError):
                ended = True
            sent[serial] = now
            next_ping = now + interval
            write_status(path, {"longest": round(max(longest, waiting(now)), 3),
                                "since": round(waiting(now), 3), "answers": answers,
                                "ended": False})
        timeout = max(0.0, next_ping - time.monotonic())
        readable, _, _ = select.select([d.fileno()], [], [], timeout)
        if readable or d.pending_events():
            try:
                while d.pending_events():
                    e = d.next_event()
                    if (e.type == X.ClientMessage and e.client_type == wm_protocols and
                            e.data[1][0] == ping and e.data[1][1] in sent):
                        got = time.monotonic()
                        # Answers come in order: this one answers every older ping too.
                        for old in [k for k in sent if k <= e.data[1][1]]:
                            longest = max(longest, got - sent.pop(old))
                        answers += 1
                    elif e.type == X.DestroyNotify and e.window.id == window.id:
                        ended = True
            except (error.XError, ConnectionError):
                ended = True
    now = time.monotonic()
    if not ended:
        longest = max(longest, waiting(now))
    write_status(path, {"longest": round(longest, 3), "since": round(waiting(now), 3),
                        "answers": answers, "ended": ended})


if __name__ == "__main__":
    main()
