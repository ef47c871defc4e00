"""WAN-service calls of libpalomet.so from a C program, as the web server and
the command line use them: the records and calls compile as C, the web's
checks run in the caller's process before anything is sent."""

import os
import re
import shutil
import subprocess
import tempfile
import time

import pytest

from client_build import LIBPALOMET, compile_client
from gateway import SOURCE_DIR

PEER_SOURCE = os.path.join(SOURCE_DIR, "tests", "peers", "wan_client.c")

pytestmark = pytest.mark.skipif(not os.path.exists(LIBPALOMET), reason="libpalomet.so not built")


@pytest.fixture(scope="module")
def peer(tmp_path_factory):
    return compile_client(PEER_SOURCE,
                          os.path.join(str(tmp_path_factory.mktemp("wanpeer")), "wan_client"))


@pytest.fixture
def root():
    """A gateway root without an agent: no queues exist under its keys."""
    r = tempfile.mkdtemp(prefix="gw", dir="/tmp")
    os.makedirs(os.path.join(r, "etc"))
    yield r
    shutil.rmtree(r)


def run(exe, root, *args):
    env = dict(os.environ, AGENT_ROOT=root)
    # Bytes, so that the "\r\n" of the library's lines stay as printed.
    r = subprocess.run([exe, *[str(a) for a in args]], env=env, capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    out = r.stdout.decode()
    return int(re.search(r"^rc=(-?\d+)$", out, re.M).group(1)), out


def test_address_checks_from_the_library(peer, root):
    cases = [("ipv4", "192.168.1.1", 0), ("ipv4", "192.168.001.1", -1), ("ipv4", "0.0.0.0", -1),
             ("ipv6", "2001:db8::1/64", 0), ("ipv6", "ff02::1", -1), ("ipv6", "::1", -1)]
    for what, text, expected in cases:
        assert run(peer, root, what, text)[0] == expected, (what, text)
    out = run(peer, root, "ipv4", "1.2.3")[1]
    assert "\r\nfun = check_valid_ipv4, line = " in out
    assert ",ip address format is invalid!!\n\r\n" in out


def test_web_record_refused_before_anything_is_sent(peer, root):
    """With no agent, a send would fail with 1001 after about 10 s of retries;
    a refused web record comes back -1 at once."""
    started = time.monotonic()
    rc, out = run(peer, root, "create", 4, 4095)
    assert rc == -1
    assert time.monotonic() - started < 5
    assert ", vlanidMark = 4095  is incorrect\r\n" in out
    assert "****** result = -1  is incorrect\n" in out


def test_notification_without_agent(peer, root):
    assert run(peer, root, "active", "1_INTERNET_R_VID_100")[0] == 1001
