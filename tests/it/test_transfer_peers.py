"""Transfers against peers that hold the agent to the protocol: apache2 with
mod_dav behind mod_auth_digest for Upload, and a listener that must never
see a connection for a Download URL that would split the request line."""

import os
import shutil
import socket
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs  # noqa: E402
import fileserver  # noqa: E402
from gateway import AGENT, point_at  # noqa: E402
from test_transfer import (agent_log, device_calls, download, fault_of, point_at,  # noqa: E402
                           run_session, transfer_complete_at_next_start)

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")
needs_apache = pytest.mark.skipif(shutil.which("apache2") is None or os.geteuid() != 0,
                                  reason="apache2 must be installed and started as root")

CONFIG = b"<config>uploaded to dav</config>"


def upload(key, url, user, password):
    return acs.soap("<cwmp:Upload><CommandKey>%s</CommandKey><FileType>1 Vendor Configuration File"
                    "</FileType><URL>%s</URL><Username>%s</Username><Password>%s</Password>"
                    "<DelaySeconds>0</DelaySeconds></cwmp:Upload>" % (key, url, user, password),
                    cwmp_id="acs-1")


@needs_apache
@pytest.mark.parametrize("password,fault,statuses", [
    ("right", 0, ["401", "201"]),
    ("wrong", 9012, ["401", "401"]),
])
def test_upload_to_webdav_behind_digest(gw, password, fault, statuses):
    gw.write("/sim/device/upload/config", CONFIG.decode())
    d = tempfile.mkdtemp()
    dav = fileserver.Apache(d, "up", "right", realm="dav", dav=True, track_clients=True)
    server = agent = None
    try:
        dav.start()
        server = acs.ACS(steps=[acs.inform_response(),
                                upload("dav-key", dav.url("cfg.xml"), "up", password),
                                acs.no_content()])
        server.start()
        point_at(gw, server)
        agent = gw.start()
        server.wait(lambda: any(r.method == "TransferComplete" for r in server.requests), 60,
                    "TransferComplete")
        tc = [r for r in server.requests if r.method == "TransferComplete"][0]
        assert b"<CommandKey>dav-key</CommandKey>" in tc.body
        assert fault_of(tc) == fault
        # The retry is the same PUT: WebDAV answers anything else with an error.
        assert dav.access() == [(s, "PUT", "/cfg.xml") for s in statuses]
        if fault == 0:
            assert dav.stored("cfg.xml") == CONFIG
        else:
            assert not os.path.exists(os.path.join(dav.docs, "cfg.xml"))
    finally:
        if agent is not None:
            agent.stop()
        if server is not None:
            server.stop()
        dav.stop()
        shutil.rmtree(d)
    assert password not in agent_log(gw)


@pytest.mark.parametrize("tail", [
    "&#13;&#10;X-Injected: yes",   # CR LF: a header of the sender's choice
    "&#10;X-Injected: yes",        # LF alone ends a line for many servers
    " HTTP/1.0",                   # a blank ends the path early
])
def test_download_url_that_would_split_the_request_line_reaches_no_server(gw, tail):
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        url = "http://127.0.0.1:%d/fw.bin%s" % (listener.getsockname()[1], tail)
        run_session(gw, download("inj-key", "1 Firmware Upgrade Image", url),
                    lambda: device_calls(gw, "dev_reboot"))
        listener.setblocking(False)
        with pytest.raises(BlockingIOError):
            listener.accept()
    assert "Get file server ip and name unsuccessfully" in agent_log(gw)
    assert not os.path.exists(gw.path("/sim/device/flash/image"))
    tc = transfer_complete_at_next_start(gw)
    assert b"<CommandKey>inj-key</CommandKey>" in tc.body
    assert fault_of(tc) == 9002
