"""Connection requests over TCP to the real agent: curl --digest from
127.0.0.1 to the management address 127.0.0.2, the status the agent records,
and the session the request opens to the scripted ACS."""

import os
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import acs as acslib  # noqa: E402
from gateway import Gateway  # noqa: E402
from test_session import hgstatus, set_mib, start_agent, wait_hgstatus  # noqa: E402

USER, PASSWORD = "acs", "example-only"  # the fixture's ConnectionRequestUsername/Password
MGMT = "127.0.0.2"                      # the simulated WAN manager's management address


def curl(port, *args):
    r = subprocess.run(
        ["curl", "-s", "-i", "--max-time", "10", "--interface", "127.0.0.1", *args,
         "http://%s:%d/" % (MGMT, port)],
        capture_output=True, timeout=20)
    return r.stdout.decode()  # kept byte for byte, CR LF included


def listening(port, timeout=15):
    """Waits until a socket listens on the port (the listener starts after the
    boot session may already have ended); probing by connecting would be a
    request of its own."""
    want = ":%04X " % port
    deadline = time.time() + timeout
    while time.time() < deadline:
        with open("/proc/net/tcp") as f:
            if any(want in line and line.split()[3] == "0A" for line in f.readlines()[1:]):
                return True
        time.sleep(0.05)
    return False


def statuses(output):
    return [l.split()[1] for l in output.splitlines() if l.startswith("HTTP/1.1 ")]


@pytest.fixture
def agent_and_acs():
    with Gateway() as gw, acslib.ACS() as server:
        port = acslib.free_port(MGMT)
        set_mib(gw, "X_ZOL_AGENT", "X_ZOL_COM_connect_req_port", str(port))
        agent = start_agent(gw, server.url)
        server.wait_closed(1)  # the boot session
        assert listening(port)
        yield gw, server, agent, port


def test_digest_request_opens_a_session(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    out = curl(port, "--digest", "-u", "%s:%s" % (USER, PASSWORD))
    assert statuses(out) == ["401", "200"], out
    assert 'WWW-Authenticate: Digest realm="DigAuth", nonce="' in out
    assert out.endswith("\r\n\r\nConnection Request OK"), out
    wait_hgstatus(gw, "connectionrequeststatus", "2")

    conn = server.wait_closed(2)
    assert conn.requests[0].event_codes() == ["6 CONNECTION REQUEST"]
    assert PASSWORD not in agent.output()


def test_wrong_password_and_bad_requests(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    out = curl(port, "--digest", "-u", "%s:wrong" % USER)
    assert statuses(out) == ["401", "401"], out
    assert "connectionrequeststatus" not in hgstatus(gw)

    # A POST is refused with 400, which records a rejection.
    out = curl(port, "-X", "POST", "--digest", "-u", "%s:%s" % (USER, PASSWORD))
    assert statuses(out)[0] == "400", out
    assert out.endswith("Connection Request OK")
    wait_hgstatus(gw, "connectionrequeststatus", "1")

    # Basic credentials get no answer at all.
    r = subprocess.run(["curl", "-s", "--max-time", "5", "--interface", "127.0.0.1", "--basic",
                        "-u", "%s:%s" % (USER, PASSWORD), "http://%s:%d/" % (MGMT, port)],
                       capture_output=True, timeout=20)
    assert r.returncode == 52  # empty reply from server
    assert hgstatus(gw)["connectionrequeststatus"] == "1"

    time.sleep(2)
    assert len(server.connections) == 1, [c.requests for c in server.connections]
