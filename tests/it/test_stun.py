"""The real agent's STUN client: started with the management address at
start-up, it takes a signed UDP connection request on port 50001 and opens a
session whose Inform carries "6 CONNECTION REQUEST"."""

import os
import socket
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs  # noqa: E402
from gateway import AGENT  # noqa: E402
from stun_support import KEY, MGMT_ADDRESS, configure, udp_request  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")


def test_udp_connection_request_opens_a_session(gw):
    server = acs.ACS(steps=[acs.inform_response(), acs.no_content(),
                            acs.inform_response(), acs.no_content()])
    server.start()
    agent = None
    try:
        configure(gw, server.url)
        agent = gw.start()
        boot = server.wait_requests(2, timeout=30)
        assert ("1 BOOT", "") in boot[0].events()
        agent.wait_for("Bind STUN socket success!", timeout=20)

        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            # A wrong signature is dropped and recorded, no session follows.
            s.sendto(udp_request(str(int(time.time())), "1", key="wrong-key"), (MGMT_ADDRESS, 50001))
            agent.wait_for("verify the request failed.", timeout=10)
            assert "connectionrequeststatus=1" in gw.read("/var/hgstatus")
            s.sendto(udp_request(str(int(time.time()) + 1), "2"), (MGMT_ADDRESS, 50001))
        inform = server.wait_requests(3, timeout=20)[2]
        assert inform.method == "Inform"
        assert ("6 CONNECTION REQUEST", "") in inform.events()
        assert "connectionrequeststatus=2" in gw.read("/var/hgstatus")
        assert KEY not in agent.output()
    finally:
        if agent is not None and agent.running():
            assert agent.stop() == 0
        server.stop()
