"""The table of real-program runs. Each scenario is one CTest test (program.<id>) in its own
lab named "p<id>": the lab's options, the wizard's language switch, the steps, and the
requests the router must have received, in order (udp: the datagram; http: the request
line), with the password each HTTP request carried where that matters.

To add a scenario, add a row; `ctest -R program.` runs the table."""

from actions import (TO_DETECTION, buttons, click, click_text, close_box, close_window_exits,
                     dialog, hears, in_pc, internet_page, lab, no_dialog, press, shows,
                     type_into, until_request)


class Scenario:
    def __init__(self, id, what, steps, pc="fixed", lab_args=(), sim=(), lang="",
                 requests=None, passwords=None):
        self.id, self.what, self.steps = id, what, steps
        self.pc, self.lab_args, self.sim, self.lang = pc, list(lab_args), list(sim), lang
        self.requests = requests  # None: not checked
        self.passwords = passwords  # None: not checked; else one per HTTP request


QD = "QD"
PROBE = "GET / HTTP/1.0"
LOGIN = "GET /quvo.htm?rc=&rf=0004 HTTP/1.0"
DETECTED = [QD, PROBE, LOGIN]

SCENARIOS = [
    Scenario("steps", "install steps 1 to 3 with Next and Back; nothing is sent", [
        shows("IDP1MSG"), shows("IDSTEP1MSG"), buttons(back=False),
        click("Next"), shows("IDP2MSG"), shows("IDSTEP2MSG"), buttons(),
        click("Next"), shows("IDP3MSG"), buttons(),
        click("Back"), shows("IDP2MSG"),
        click("Back"), shows("IDP1MSG"), buttons(back=False),
        press("Next"), shows("IDP2MSG"),
    ], requests=[]),
]


def by_id(id):
    for s in SCENARIOS:
        if s.id == id:
            return s
    raise KeyError(id)


if __name__ == "__main__":
    print(";".join(s.id for s in SCENARIOS))
