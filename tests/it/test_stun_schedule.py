"""One minute of the real agent's STUN client against Debian's stund, with
datagrams that are not answers arriving all the while: the requests that
cross the wire are the first and one a keep-alive period, nothing more."""

import os
import socket
import sys
import threading
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs  # noqa: E402
from gateway import AGENT, Gateway  # noqa: E402
from stun_support import (CLIENT, STUN_PORT, Stund, WireCount, configure,  # noqa: E402
                          not_answers, wait_until)

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

KEEP_ALIVE = 30  # STUNMinimumKeepAlivePeriod of the fixture
MINUTE = 60


class Sprayer:
    """Sends datagrams that are not answers to the client, about 100 a
    second, from the STUN server's address (another port) and another
    address."""

    def __init__(self, server_host):
        self.socks = []
        for host in (server_host, "127.0.0.9"):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((host, 0))
            self.socks.append(s)
        self.sent = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def _loop(self):
        kinds = not_answers()
        while not self._stop.wait(0.01):
            self.socks[self.sent % 2].sendto(kinds[self.sent % len(kinds)], CLIENT)
            self.sent += 1

    def stop(self):
        self._stop.set()
        self._thread.join()
        for s in self.socks:
            s.close()


def test_a_minute_against_stund_keeps_the_schedule(capsys):
    gw = Gateway()
    server = acs.ACS().start()
    stund = Stund(host=server.host)
    wire = WireCount(CLIENT, (server.host, STUN_PORT))
    sprayer = None
    agent = None
    try:
        configure(gw, server.url)
        agent = gw.start()
        wait_until(lambda: wire.times, 30, "Binding Request on the wire")
        start = wire.times[0]
        sprayer = Sprayer(server.host)
        log_before = len(agent.output())
        # The one real-time wait of the STUN tests: a minute and the margin
        # for the request due at its end.
        wait_until(lambda: time.monotonic() > start + MINUTE + 1, MINUTE + 5, "the minute")
        sent = [t - start for t in wire.times if t <= start + MINUTE + 1]
        log_growth = len(agent.output()) - log_before
        sprayer.stop()
        expected = 1 + MINUTE // KEEP_ALIVE
        with capsys.disabled():
            print("\nBinding Requests to stund in %d s: %d%s (schedule: %d, the first and one "
                  "every %d s); %d datagrams that were not answers meanwhile, log +%d bytes" % (
                      MINUTE, len(sent),
                      " at %s s" % ", ".join("%.1f" % t for t in sent) if len(sent) <= 10 else "",
                      expected, KEEP_ALIVE, sprayer.sent, log_growth))
        assert len(sent) == expected
        for earlier, later in zip(sent, sent[1:]):
            assert KEEP_ALIVE - 0.1 <= later - earlier <= KEEP_ALIVE + 1
        out = agent.output()
        assert "mapped address 1.1.1.1" not in out
        assert log_growth < 100 * 1024
    finally:
        if sprayer is not None and sprayer._thread.is_alive():
            sprayer.stop()
        if agent is not None and agent.running():
            assert agent.stop() == 0
        wire.stop()
        stund.stop()
        server.stop()
        gw.close()
