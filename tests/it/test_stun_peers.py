"""The STUN client of the real agent against Debian's stund and against
datagrams that are not answers: stund's answers are read and the mapped
address reported; a flood sent to the client's port while it waits for an
answer brings no request and little log, and a UDP connection request in
the middle of it still opens a session."""

import os
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs  # noqa: E402
from gateway import AGENT  # noqa: E402
from stun_support import (CLIENT, SilentServer, Stund, configure, not_answers,  # noqa: E402
                          udp_request, wait_until)

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

UDP_ADDRESS = "InternetGatewayDevice.ManagementServer.UDPConnectionRequestAddress"


@pytest.fixture
def server():
    s = acs.ACS().start()
    yield s
    s.stop()


def informs_with(server, event):
    return [r for r in server.requests if r.method == "Inform" and event in r.event_codes()]


def flood(silent, kinds, count):
    """count datagrams from the server's own address, paced so that the
    client's receive buffer keeps them."""
    for i in range(count):
        silent.send(kinds[i % len(kinds)])
        if i % 250 == 249:
            time.sleep(0.06)


def test_stund_answers_are_read_and_the_mapped_address_reported(gw, server):
    stund = Stund(host=server.host)
    agent = None
    try:
        configure(gw, server.url)
        agent = gw.start()
        server.wait(lambda: any(UDP_ADDRESS in r.params() for r in informs_with(server, "4 VALUE CHANGE")),
                    30, "Inform reporting the UDP connection-request address")
        # No NAT on loopback: stund saw the management address and port.
        agent.wait_for("mapped address %s:%d" % CLIENT, timeout=5)
        out = agent.output()
        assert "no mapping ip/port exist!" in out
        assert "Unknow attr" not in out and "Parse msg error!" not in out
    finally:
        if agent is not None and agent.running():
            assert agent.stop() == 0
        stund.stop()


def test_flood_while_awaiting_an_answer_brings_no_request(gw, server, capsys):
    silent = SilentServer(host=server.host)
    agent = None
    try:
        configure(gw, server.url)
        agent = gw.start()
        # Once the boot session is over, so that its log is not counted, the
        # flood goes into the next wait for an answer.
        server.wait_requests(2)
        known = len(silent.times)
        wait_until(lambda: len(silent.times) > known, 10, "Binding Request")
        first = silent.times[known]
        log_before = len(agent.output())

        # Inside the 5 s wait.
        kinds = not_answers()
        flood(silent, kinds, 10000)
        flood_end = time.monotonic()
        assert flood_end - first < 4.5, "the flood did not fit in the wait"
        wait_until(lambda: len(silent.times) > known + 1, 10, "next Binding Request")
        log_growth = len(agent.output()) - log_before
        gap = silent.times[known + 1] - first
        out = agent.output()
        dropped = [l for l in out.splitlines() if "more refused datagrams not logged" in l]
        with capsys.disabled():
            print("\n10000 datagrams while awaiting an answer: next request after %.2f s, "
                  "log +%d bytes; %s" % (gap, log_growth, dropped[0].split(": ", 1)[1].strip() if dropped else "-"))
        assert gap >= 4.9
        assert log_growth < 100 * 1024
        assert dropped

        # In the next wait, a signed connection request amid the flood is
        # carried out, and the wait still runs its course.
        second = silent.times[known + 1]
        flood(silent, kinds, 500)
        silent.send(udp_request(str(int(time.time())), "1"))
        flood(silent, kinds, 500)
        server.wait(lambda: informs_with(server, "6 CONNECTION REQUEST"), 20,
                    "Inform for the connection request")
        wait_until(lambda: len(silent.times) > known + 2, 10, "next Binding Request")
        assert silent.times[known + 2] - second >= 4.9
    finally:
        if agent is not None and agent.running():
            assert agent.stop() == 0
        silent.stop()
