"""Download and Upload carried by the real agent with the scripted ACS and a
real file server on loopback: what the ACS is answered, what reaches the
simulated device after the session, and the TransferComplete that follows."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs  # noqa: E402
import fileserver  # noqa: E402
from gateway import AGENT, SOURCE_DIR, Gateway, point_at, wait_until  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

IMAGE = bytes(range(256)) * 400 + b"\0tail"


@pytest.fixture
def gw916():
    """Edition 916 (PH_TANSY), the one that fetches firmware over FTP."""
    g = Gateway(edition="ph_tansy")
    yield g
    g.close()


@pytest.fixture
def files():
    d = tempfile.mkdtemp()
    with open(os.path.join(d, "fw.bin"), "wb") as f:
        f.write(IMAGE)
    with open(os.path.join(d, "vendor.cfg"), "wb") as f:
        f.write(b"<config>v</config>")
    yield d
    shutil.rmtree(d)


def agent_log(gw):
    """Everything the agents of this gateway wrote: their output and the log."""
    text = ""
    for name in sorted(os.listdir(gw.path("/var"))):
        if re.fullmatch(r"agent\d+\.(out|err)|cpe\.log", name):
            with open(gw.path("/var/" + name), "rb") as f:
                text += f.read().decode(errors="replace")
    return text


def device_calls(gw, name):
    return [l for l in gw.calls() if l.startswith("sarnic %s " % name)]


def download(key, file_type, url, user="", password=""):
    return acs.soap("<cwmp:Download><CommandKey>%s</CommandKey><FileType>%s</FileType>"
                    "<URL>%s</URL><Username>%s</Username><Password>%s</Password>"
                    "<FileSize>0</FileSize></cwmp:Download>" % (key, file_type, url, user, password),
                    cwmp_id="acs-1")


def run_session(gw, method_step, until):
    """One session carrying method_step; returns the agent's answer once
    until() holds, with the agent killed (a simulated reboot)."""
    server = acs.ACS(steps=[acs.inform_response(), method_step, acs.no_content()])
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        answer = server.wait_requests(3, timeout=60)[2]
        wait_until(until, 30, "end of the transfer task")
        agent.signal(signal.SIGKILL)
        agent.wait()
        return answer
    finally:
        if agent is not None and agent.running():
            agent.stop()
        server.stop()


def transfer_complete_at_next_start(gw):
    server = acs.ACS()
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        reqs = server.wait_requests(2, timeout=60)
        assert ("7 TRANSFER COMPLETE", "") in reqs[0].events() or \
            "7 TRANSFER COMPLETE" in reqs[0].event_codes()
        tc = reqs[1]
        assert tc.method == "TransferComplete"
        return tc
    finally:
        if agent is not None:
            agent.stop()
        server.stop()


def fault_of(tc):
    m = re.search(rb"<FaultCode>(\d+)</FaultCode>", tc.body)
    return int(m.group(1))


def test_firmware_over_http_reaches_the_image_writer_and_reports_after_reboot(gw, files):
    fs = fileserver.FileServer(files).start()
    try:
        answer = run_session(gw, download("fw-key", "1 Firmware Upgrade Image", fs.url("/fw.bin")),
                             lambda: device_calls(gw, "dev_reboot"))
    finally:
        fs.stop()
    assert answer.method == "DownloadResponse"
    assert b"<Status>1</Status>" in answer.body
    assert gw.read("/sim/device/flash/image", "rb") == IMAGE
    tc = transfer_complete_at_next_start(gw)
    assert b"<CommandKey>fw-key</CommandKey>" in tc.body
    assert fault_of(tc) == 0


@pytest.mark.parametrize("path,user,password,fault", [
    ("/missing.bin", "", "", 9010),
    ("/fw.bin", "fw", "wrong", 9012),
])
def test_failed_firmware_download_reports_its_fault(gw, files, path, user, password, fault):
    fs = fileserver.FileServer(files, *(("fw", "right") if user else ())).start()
    try:
        run_session(gw, download("bad-key", "1 Firmware Upgrade Image", fs.url(path), user, password),
                    lambda: device_calls(gw, "dev_reboot"))
    finally:
        fs.stop()
    tc = transfer_complete_at_next_start(gw)
    assert b"<CommandKey>bad-key</CommandKey>" in tc.body
    assert fault_of(tc) == fault


@pytest.mark.parametrize("password,fault", [("right", 0), ("wrong", 9012)])
def test_firmware_from_apache_behind_digest(gw, password, fault):
    d = tempfile.mkdtemp()
    server = fileserver.Apache(d, "fw", "right")
    server.serve("fw.bin", IMAGE)
    try:
        server.start()
        run_session(gw, download("apache-key", "1 Firmware Upgrade Image", server.url("fw.bin"),
                                 "fw", password),
                    lambda: device_calls(gw, "dev_reboot"))
    finally:
        server.stop()
        shutil.rmtree(d)
    if fault == 0:
        assert gw.read("/sim/device/flash/image", "rb") == IMAGE
    tc = transfer_complete_at_next_start(gw)
    assert b"<CommandKey>apache-key</CommandKey>" in tc.body
    assert fault_of(tc) == fault


def test_vendor_configuration_file_goes_to_the_configuration_writer(gw, files):
    fs = fileserver.FileServer(files, user="cfg", password="pw").start()
    try:
        run_session(gw, download("cfg-key", "3 Vendor Configuration File", fs.url("/vendor.cfg"),
                                 "cfg", "pw"),
                    lambda: device_calls(gw, "dev_reboot"))
    finally:
        fs.stop()
    assert gw.read("/sim/device/flash/config", "rb") == b"<config>v</config>"
    assert gw.read("/sim/device/flash/config.name", "rb") == b"vendor.cfg"


def test_upload_of_the_configuration_with_digest(gw, files):
    gw.write("/sim/device/upload/config", "<config>uploaded</config>")
    fs = fileserver.FileServer(files, user="up", password="secret").start()
    server = acs.ACS(steps=[acs.inform_response(), acs.soap(
        "<cwmp:Upload><CommandKey>up-key</CommandKey><FileType>1 Vendor Configuration File"
        "</FileType><URL>%s</URL><Username>up</Username><Password>secret</Password>"
        "<DelaySeconds>0</DelaySeconds></cwmp:Upload>" % fs.url("/store/cfg.xml"),
        cwmp_id="acs-1"), acs.no_content()])
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        reqs = server.wait_requests(5, timeout=60)
        assert reqs[2].method == "UploadResponse"
        tc = [r for r in server.requests if r.method == "TransferComplete"][0]
        assert b"<CommandKey>up-key</CommandKey>" in tc.body
        assert fault_of(tc) == 0
    finally:
        if agent is not None:
            agent.stop()
        server.stop()
        fs.stop()
    with open(os.path.join(files, "store", "cfg.xml"), "rb") as f:
        assert f.read() == b"<config>uploaded</config>"
    assert [m for m, _, _, _ in fs.received] == ["PUT", "PUT"]
    log = agent_log(gw)
    assert "Method name : Upload" in log
    assert "secret" not in log


def trust_test_ca(gw):
    """Test certificates under the gateway root, the agent trusting their CA."""
    certs = gw.path("/certs")
    subprocess.run([os.path.join(SOURCE_DIR, "tests", "peers", "certs", "make-test-certs.sh"),
                    certs, "clientpass"], check=True, capture_output=True, timeout=120)
    shutil.copy(os.path.join(certs, "ca.pem"), gw.path("/qvconf/tr069/ca.pem"))
    return certs


@pytest.mark.parametrize("server_cert,fault", [
    ("srv-ip", 0),
    ("srv-otherca", 9002),  # signed by a CA the agent does not trust
])
def test_firmware_over_https_checks_the_server_certificate(gw, files, server_cert, fault):
    certs = trust_test_ca(gw)
    tls = (os.path.join(certs, server_cert + ".pem"), os.path.join(certs, server_cert + ".key"))
    fs = fileserver.FileServer(files, tls=tls).start()
    try:
        run_session(gw, download("tls-key", "1 Firmware Upgrade Image", fs.url("/fw.bin")),
                    lambda: device_calls(gw, "dev_reboot"))
    finally:
        fs.stop()
    assert fs.url("/").startswith("https://")
    if fault == 0:
        assert [p for _, p, _, _ in fs.received] == ["/fw.bin"]
        assert gw.read("/sim/device/flash/image", "rb") == IMAGE
    else:
        assert fs.received == []
    tc = transfer_complete_at_next_start(gw)
    assert b"<CommandKey>tls-key</CommandKey>" in tc.body
    assert fault_of(tc) == fault


needs_vsftpd = pytest.mark.skipif(shutil.which("vsftpd") is None or os.geteuid() != 0,
                                  reason="vsftpd must be installed and started as root")


@pytest.fixture
def ftp():
    d = tempfile.mkdtemp()
    server = fileserver.Vsftpd(d).start()
    server.serve("fw.bin", IMAGE)
    yield server
    server.stop()
    shutil.rmtree(d)


@needs_vsftpd
@pytest.mark.parametrize("name,password,fault", [
    ("fw.bin", "tester@example.com", 0),
    ("missing.bin", "tester@example.com", 9010),   # RETR refused
    ("fw.bin", "banned@example.com", 9002),        # login refused
])
def test_edition_916_fetches_firmware_over_ftp(gw916, ftp, name, password, fault):
    run_session(gw916, download("ftp-key", "1 Firmware Upgrade Image", ftp.url(name),
                                "anonymous", password),
                lambda: device_calls(gw916, "dev_reboot"))
    if fault == 0:
        assert gw916.read("/sim/device/flash/image", "rb") == IMAGE
    tc = transfer_complete_at_next_start(gw916)
    assert b"<CommandKey>ftp-key</CommandKey>" in tc.body
    assert fault_of(tc) == fault
    log = agent_log(gw916)
    assert "The download file name is %s" % name in log
    assert password not in log
