"""Whole sessions through a real apache2 in front of the scripted ACS, both on
loopback: mod_auth_digest checks every request the way a strict RFC 2617
server does (an opaque to echo, nonce counts that may not repeat) and
mod_proxy passes what it lets in to the ACS."""

import os
import shutil
import sys
import tempfile
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs as acslib  # noqa: E402
import fileserver  # noqa: E402
from gateway import AGENT  # noqa: E402
from test_session import ACS_PASSWORD, expect_log, start_agent  # noqa: E402

USER = "cpe"  # the fixture's ManagementServer.Username

pytestmark = [
    pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built"),
    pytest.mark.skipif(shutil.which("apache2") is None or os.geteuid() != 0,
                       reason="apache2 must be installed and started as root"),
]

REFUSED = ("401", "POST", "/acs")


@pytest.fixture
def front():
    """The scripted ACS and apache2 guarding it with the agent's credentials."""
    d = tempfile.mkdtemp()
    acs = acslib.ACS().start()
    apache = fileserver.Apache(d, USER, ACS_PASSWORD, realm="acs", proxy=("/acs", acs.url),
                               track_clients=True)
    try:
        apache.start()
        yield acs, apache
    finally:
        apache.stop()
        acs.stop()
        shutil.rmtree(d)


def wait_access(apache, n, timeout=20):
    """apache2 logs a request once it has answered it."""
    deadline = time.monotonic() + timeout
    while len(apache.access()) < n:
        assert time.monotonic() < deadline, apache.access()
        time.sleep(0.05)
    return apache.access()


def check_answers(requests):
    """Every request that reached the ACS answered the one challenge in full."""
    fields = [acslib.parse_digest(r.header("Authorization")) for r in requests]
    for f in fields:
        assert f["response"] == acslib.digest_expected(f, ACS_PASSWORD)
        assert f["algorithm"] == "MD5"
        assert (f["username"], f["realm"], f["uri"]) == (USER, "acs", "/acs")
    assert fields[0]["opaque"] and {f["opaque"] for f in fields} == {fields[0]["opaque"]}
    assert [f["nc"] for f in fields] == ["%08x" % (i + 1) for i in range(len(fields))]


def test_session_through_apache_with_the_right_password(gw, front):
    acs, apache = front
    agent = start_agent(gw, apache.url("acs"))
    inform, empty = acs.wait_requests(2, timeout=30)
    assert inform.method == "Inform" and inform.retry_count() == 0
    assert empty.empty
    check_answers([inform, empty])
    # One challenge, then both requests of the session let through.
    assert wait_access(apache, 3) == [REFUSED, ("200", "POST", "/acs"), ("204", "POST", "/acs")]
    assert ACS_PASSWORD not in agent.output()


def test_wrong_password_is_refused_and_retried(gw, front):
    acs, apache = front
    apache.set_password(USER, "not-the-agents")
    agent = start_agent(gw, apache.url("acs"))
    # The challenge, then the answer with the wrong password: a failed
    # attempt that waits its retry interval, not another answer at once.
    expect_log(agent, "generate retry interval=", timeout=30)
    assert wait_access(apache, 2) == [REFUSED, REFUSED]
    assert acs.requests == []

    apache.set_password(USER, ACS_PASSWORD)
    inform = acs.wait_requests(1, timeout=30)[0]
    assert inform.method == "Inform" and inform.retry_count() == 1
    check_answers([inform])
    # apache2 writes its access line once the proxied answer is complete.
    assert wait_access(apache, 4)[:4] == [REFUSED, REFUSED, REFUSED, ("200", "POST", "/acs")]
    assert ACS_PASSWORD not in agent.output()
