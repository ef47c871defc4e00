"""ACS sessions of the real agent against the scripted ACS (tests/peers/acs.py):
boot events, the Inform on the wire, TransferComplete, Digest, retries,
silence, split responses, ACS faults, TLS and periodic informs."""

import os
import re
import shutil
import struct
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import acs as acslib  # noqa: E402
from gateway import SOURCE_DIR  # noqa: E402
from cwmp_schema import errors as schema_errors  # noqa: E402

ACS_PASSWORD = "example-only"  # the fixture's ManagementServer.Password


def set_mib(gw, obj, name, value):
    """Sets parameter name of object obj in the root's cpe_mib.xml."""
    path = gw.path("/qvconf/cpe_mib.xml")
    with open(path) as f:
        text = f.read()
    start = re.search(r'<obj\s+name="%s">' % re.escape(obj), text).end()
    pattern = re.compile(r'(<param\s+name="%s"[^>]*>)[^<]*(</param>)' % re.escape(name))
    m = pattern.search(text, start)
    assert m, name
    text = text[:m.start()] + m.group(1) + value + m.group(2) + text[m.end():]
    with open(path, "w") as f:
        f.write(text)


def start_agent(gw, url, **settings):
    set_mib(gw, "ManagementServer", "URL", url)
    for k, v in settings.items():
        set_mib(gw, "ManagementServer", k, str(v))
    return gw.start("-F", gw.path("/qvconf/"), "-D", "0", "-L", "4", "-M", "0")


def hgstatus(gw):
    if not gw.exists("/var/hgstatus"):
        return {}
    return dict(l.split("=", 1) for l in gw.read("/var/hgstatus").splitlines() if "=" in l)


def wait_hgstatus(gw, key, value, timeout=10):
    """Waits until /var/hgstatus holds key=value: the agent may write it only
    after its answer has reached the peer."""
    deadline = time.monotonic() + timeout
    while hgstatus(gw).get(key) != value and time.monotonic() < deadline:
        time.sleep(0.02)
    assert hgstatus(gw).get(key) == value, hgstatus(gw)


def expect_log(agent, text, count=1, timeout=20):
    deadline = time.monotonic() + timeout
    while agent.output().count(text) < count:
        assert time.monotonic() < deadline, "no %d x %r:\n%s" % (count, text, agent.output()[-3000:])
        assert agent.running(), agent.output()[-3000:]
        time.sleep(0.1)


def empty_post(port):
    return ("POST /acs HTTP/1.1\r\nHost:127.0.0.1:%d\r\nUser-Agent:TR069_AGENT/1.0\r\n"
            "Content-Length:0\r\nConnection:keep-alive\r\nContent-Type:text/xml; charset=utf-8\r\n"
            "SOAPAction:\r\n\r\n" % port).encode()


@pytest.fixture
def acs():
    servers = []

    def make(*args, **kw):
        s = acslib.ACS(*args, **kw)
        servers.append(s)
        return s
    yield make
    for s in servers:
        s.stop()


# The start-up check of the management address finds it for the first time
# and reports the change before the boot events are queued.
FIRST_ADDRESS = "4 VALUE CHANGE"


@pytest.mark.parametrize("state,events", [
    ("ordinary", [FIRST_ADDRESS, "1 BOOT"]),
    ("first installation", [FIRST_ADDRESS, "0 BOOTSTRAP", "1 BOOT"]),
    ("factory reset", [FIRST_ADDRESS, "0 BOOTSTRAP", "1 BOOT"]),
])
def test_boot_session(gw, acs, state, events):
    if state == "first installation":
        gw.device_value("dev_first_install", "0")
    if state == "factory reset":
        gw.write("/qvconf/fr.conf", struct.pack("=i", 1))
    server = acs().start()
    start_agent(gw, server.url)
    conn = server.wait_closed(1)

    assert [r.describe().split()[0] for r in conn.requests] == ["Inform", "(empty"]
    inform, post = conn.requests
    assert inform.event_codes() == events
    assert inform.head == (
        "POST /acs HTTP/1.1\r\nHost:127.0.0.1:%d\r\nUser-Agent:TR069_AGENT/1.0\r\n"
        "Content-Length:%d\r\nConnection:keep-alive\r\nContent-Type:text/xml; charset=utf-8\r\n"
        "SOAPAction:\r\n\r\n" % (server.port, len(inform.body))).encode()
    assert schema_errors(inform.body) == []
    params = inform.rpc().find("ParameterList")
    count = int(re.search(r"\[(\d+)\]", params.get("{http://schemas.xmlsoap.org/soap/encoding/}arrayType")).group(1))
    assert count == len(params.findall("ParameterValueStruct")) == len(inform.params())
    assert inform.params()["InternetGatewayDevice.DeviceInfo.SoftwareVersion"] == ("xsd:string", "V1.0.3")
    assert post.raw == empty_post(server.port)
    # 204 ends the session and the agent closes the connection, from the
    # management address.
    assert conn.closed_by == "cpe"
    assert conn.peer[0] == "127.0.0.2"
    assert conn.raw_in == inform.raw + post.raw
    assert hgstatus(gw) == {"informstatus": "10", "handlestatus": "0"}
    assert gw.exists("/var/inform_success")
    if state == "factory reset":
        assert gw.read("/qvconf/fr.conf", "rb") == struct.pack("=i", 0)


def transfer_record(key, code, text, start, complete):
    return (key.encode().ljust(36, b"\0") + struct.pack("=i", code) + text.encode().ljust(260, b"\0")
            + struct.pack("=ii", start, complete))


def test_pending_transfer_complete_is_reported(gw, acs):
    gw.write("/qvconf/dl.conf", struct.pack("=i", 1) + transfer_record(
        "dl-7", 9010, "Download failure", 1709280902, 1709280947), mode=0o600)
    server = acs().start()
    start_agent(gw, server.url)
    conn = server.wait_closed(1)
    methods = [r.method for r in conn.requests]
    assert methods == ["Inform", "TransferComplete", ""]
    inform, tc, _ = conn.requests
    # The pending transfer is queued by the core start-up, before the address check.
    assert inform.events() == [("7 TRANSFER COMPLETE", "dl-7"), (FIRST_ADDRESS, ""), ("1 BOOT", "")]
    assert schema_errors(tc.body) == []
    r = tc.rpc()
    assert tc.cwmp_id == "transfercomplete"
    assert r.findtext("CommandKey") == "dl-7"
    assert r.findtext("FaultStruct/FaultCode") == "9010"
    assert r.findtext("FaultStruct/FaultString") == "Download failure"
    assert r.findtext("StartTime") == "2024-03-01T08:15:02"
    assert r.findtext("CompleteTime") == "2024-03-01T08:15:47"
    assert os.path.getsize(gw.path("/qvconf/dl.conf")) == 0


def test_hold_requests_delays_the_transfer_complete(gw, acs):
    gw.write("/qvconf/dl.conf", struct.pack("=i", 1) + transfer_record("k", 0, "", 100, 200),
             mode=0o600)
    server = acs(steps=[acslib.inform_response(hold=1), acslib.no_content()]).start()
    start_agent(gw, server.url, PeriodicInformInterval=5)
    first = server.wait_closed(1)
    assert [r.method for r in first.requests] == ["Inform", ""]
    # The next session (the periodic one) may send it.
    second = server.wait_closed(2, timeout=30)
    assert "2 PERIODIC" in second.requests[0].event_codes()
    assert [r.method for r in second.requests] == ["Inform", "TransferComplete", ""]


def test_digest_challenge(gw, acs):
    nonce = "5f1a0b2c3d4e5f60718293a4b5c6d7e8"
    server = acs(steps=[acslib.digest_challenge(realm="acs", nonce=nonce)]).start()
    start_agent(gw, server.url)
    first = server.wait_closed(1)
    assert len(first.requests) == 1 and first.requests[0].header("Authorization") is None
    second = server.wait_closed(2)
    assert second.opened - first.requests[0].time >= 0.9
    inform, post = second.requests
    assert inform.retry_count() == 0
    seen = []
    for req in (inform, post):
        f = acslib.parse_digest(req.header("Authorization"))
        assert (f["username"], f["realm"], f["nonce"], f["uri"], f["qop"]) == (
            "cpe", "acs", nonce, "/acs", "auth")
        assert f["response"] == acslib.digest_expected(f, ACS_PASSWORD)
        seen.append(f["nc"])
    assert seen == ["00000001", "00000002"]
    assert ACS_PASSWORD not in gw.agents[0].output()


def test_nothing_listening_retries_with_growing_count(gw, acs):
    port = acslib.free_port()
    agent = start_agent(gw, "http://127.0.0.1:%d/acs" % port)
    expect_log(agent, "generate retry interval=", count=2, timeout=40)
    server = acs(port=port).start()
    inform = server.wait_requests(1, timeout=40)[0]
    lines = re.findall(r"(\d\d:\d\d:\d\d),\S+: generate retry interval=(\d+)", agent.output())
    assert len(lines) >= 2
    assert all(3 <= int(v) <= 9 for _, v in lines)
    assert inform.retry_count() == len(lines)
    assert inform.event_codes() == [FIRST_ADDRESS, "1 BOOT"]  # "M RETRY CONNECT" never goes out
    # Each attempt waits the interval drawn after the previous failure.
    failures = re.findall(r"(\d\d):(\d\d):(\d\d),\S+: Initialize comm failed", agent.output())
    secs = [int(h) * 3600 + int(m) * 60 + int(s) for h, m, s in failures]
    for (prev, (_, drawn)), now in zip(zip(secs, lines), secs[1:]):
        assert abs((now - prev) - int(drawn)) <= 1.5
    server.wait_closed(1)
    assert hgstatus(gw)["informstatus"] == "10"


def test_silent_acs_ends_the_session_after_60s(gw, acs):
    server = acs(steps=[acslib.silence()]).start()
    start_agent(gw, server.url)
    first = server.wait_closed(1, timeout=90)
    waited = first.closed - first.requests[0].time
    assert 59 <= waited <= 70, waited
    assert first.closed_by == "cpe"
    assert hgstatus(gw)["informstatus"] == "9"
    retry = server.wait_requests(2, timeout=20)[1]
    assert retry.method == "Inform" and retry.retry_count() == 1
    assert retry.event_codes() == [FIRST_ADDRESS, "1 BOOT"]
    server.wait_closed(2)
    assert hgstatus(gw)["informstatus"] == "10"


@pytest.mark.parametrize("name,steps,informs,ends", [
    ("response in pieces", [acslib.inform_response(pieces=3)], [0], "10"),
    ("8005 twice", [acslib.fault(8005), acslib.fault(8005)], [0, 1, 2], "10"),
    ("8005 past the limit", [acslib.fault(8005)] * 3, [0, 1, 2], "9"),
])
def test_split_responses_and_retry_requests(gw, acs, name, steps, informs, ends):
    server = acs(steps=steps).start()
    agent = start_agent(gw, server.url)
    conn = server.wait_closed(1)
    got = [r.retry_count() for r in conn.requests if r.method == "Inform"]
    assert got == informs
    ids = {r.cwmp_id for r in conn.requests if r.method == "Inform"}
    assert len(ids) == len(informs)  # every Inform is new
    answered = ends == "10"
    assert [r.empty for r in conn.requests].count(True) == (1 if answered else 0)
    assert hgstatus(gw)["informstatus"] == ends
    if name == "response in pieces":
        assert agent.output().count("Data is not full") == 2
        assert agent.output().count("Method name : InformResponse") == 1


def test_https_session_through_openssl_s_server(gw, acs):
    if shutil.which("openssl") is None:
        pytest.skip("openssl not installed")
    certs = gw.path("/certs")
    subprocess.run([os.path.join(SOURCE_DIR, "tests", "peers", "certs", "make-test-certs.sh"),
                    certs, "clientpass"], check=True, capture_output=True, timeout=120)
    shutil.copy(os.path.join(certs, "ca.pem"), gw.path("/qvconf/tr069/ca.pem"))
    server = acs(tls=acslib.SServer(os.path.join(certs, "srv-ip.pem"),
                                    os.path.join(certs, "srv-ip.key"))).start()
    start_agent(gw, server.url)
    conn = server.wait_closed(1, timeout=40)
    assert [r.method for r in conn.requests] == ["Inform", ""]
    assert conn.requests[1].raw == empty_post(server.port)
    assert hgstatus(gw)["informstatus"] == "10"


def test_periodic_informs_on_the_interval(gw, acs):
    server = acs().start()
    start_agent(gw, server.url, PeriodicInformInterval=5)
    server.wait_closed(3, timeout=30)
    boot, p1, p2 = server.connections[:3]
    # The timer may already have fired when the boot Inform is built; then
    # "2 PERIODIC" rides along with the boot events, in the order queued.
    codes = boot.requests[0].event_codes()
    assert {FIRST_ADDRESS, "1 BOOT"} <= set(codes) <= {FIRST_ADDRESS, "1 BOOT", "2 PERIODIC"}
    assert p1.requests[0].event_codes() == ["2 PERIODIC"]
    assert p2.requests[0].event_codes() == ["2 PERIODIC"]
    assert 4 <= p2.opened - p1.opened <= 6.5
