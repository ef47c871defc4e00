"""The local message protocol end to end: the running agent's queues, a C
program linked against the built libpalomet.so, and an independent client
that builds every record byte by byte with python3-sysv-ipc.

Every test runs in an IPC namespace of its own, so its queues and semaphore
never meet the host's or another test's."""

import ctypes
import glob
import os
import re
import struct
import subprocess
import time

import pytest

from client_build import LIBPALOMET, compile_client
from gateway import BUILD_DIR, SOURCE_DIR, Gateway

sysv_ipc = pytest.importorskip("sysv_ipc")

AGENT = os.path.join(BUILD_DIR, "agent", "agent")
MAP = os.path.join(SOURCE_DIR, "agent", "localmsg", "client", "libpalomet.map")
PEER_SOURCE = os.path.join(SOURCE_DIR, "tests", "peers", "localmsg_client.c")

CLONE_NEWIPC = 0x08000000
MSG_LEN = 8024
QUEUE_BYTES = 163840
REQ_ID, RSP_ID, SEM_ID = 254, 253, 20140210

USERNAME = "InternetGatewayDevice.ManagementServer.Username"
URL = "InternetGatewayDevice.ManagementServer.URL"
CR_USERNAME = "InternetGatewayDevice.ManagementServer.ConnectionRequestUsername"
UNKNOWN = "InternetGatewayDevice.ManagementServer.NoSuchThing"

pytestmark = pytest.mark.skipif(
    not (os.path.exists(AGENT) and os.path.exists(LIBPALOMET)), reason="agent or libpalomet.so not built")

libc = ctypes.CDLL(None, use_errno=True)


@pytest.fixture
def ipcns():
    """A fresh IPC namespace for this process and what it starts; queues may
    grow to the agent's size in it."""
    if os.geteuid() != 0:
        pytest.skip("needs root for a private IPC namespace")
    home = os.open("/proc/self/ns/ipc", os.O_RDONLY)
    if libc.unshare(CLONE_NEWIPC) != 0:
        os.close(home)
        pytest.skip("unshare(CLONE_NEWIPC): %s" % os.strerror(ctypes.get_errno()))
    with open("/proc/sys/kernel/msgmnb", "w") as f:
        f.write("%d\n" % QUEUE_BYTES)
    yield
    libc.setns(home, CLONE_NEWIPC)
    os.close(home)


@pytest.fixture
def gw(ipcns):
    g = Gateway(own_ipc=False)
    yield g
    g.close()


def key(gw, ipc_id):
    return sysv_ipc.ftok(gw.path("/etc"), ipc_id, silence_warning=True)


def queue(gw, ipc_id):
    return sysv_ipc.MessageQueue(key(gw, ipc_id), max_message_size=MSG_LEN)


def wait_for(check, timeout=10.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("no %s within %ss" % (what, timeout))


def queues_of(gw):
    try:
        return queue(gw, REQ_ID), queue(gw, RSP_ID)
    except sysv_ipc.ExistentialError:
        return None


def wait_served(gw):
    """Waits until the server answers (what reaches the queues before its
    start-up drain is dropped) and clears the probes' replies."""
    req, rsp = wait_for(lambda: queues_of(gw), what="message queues")

    def probe():
        req.send(record(0, 24, req_id=999), True, 4)
        return receive(rsp, 12, timeout=0.2) is not None

    wait_for(probe, what="an answering server")
    time.sleep(0.2)
    while receive(rsp, 12, timeout=0) is not None:
        pass
    return req, rsp


@pytest.fixture
def agent(gw):
    a = gw.start()
    wait_served(gw)
    yield a
    a.stop()


# Records as a client process lays them out: the payload after mtype.
def record(msgclass, cmd=0, num=None, req_id=0, reserved=0, pairs=(), block=None):
    if num is None:
        num = len(pairs)
    head = struct.pack("=6i", msgclass, cmd, reserved, 0, num, req_id)
    body = b"".join(n.encode().ljust(200, b"\0") + v.encode().ljust(516, b"\0") for n, v in pairs)
    if block is not None:
        body = struct.pack("=I", block[0]) + block[1]
    return (head + body).ljust(MSG_LEN, b"\0")


def parse(payload):
    msgclass, cmd, reserved, result, num, req_id = struct.unpack("=6i", payload[:24])
    pairs = []
    for i in range(max(0, min(num, 11))):
        e = payload[24 + 716 * i:24 + 716 * (i + 1)]
        pairs.append((e[:200].split(b"\0")[0].decode(), e[200:].split(b"\0")[0].decode()))
    return dict(msgclass=msgclass, cmd=cmd, reserved=reserved, result=result, num=num,
                req_id=req_id, pairs=pairs, mtext=payload[24:])


def receive(q, mtype, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return q.receive(False, mtype)
        except sysv_ipc.BusyError:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)


def exchange(gw, sender, payload, reply_type, timeout=5.0):
    req, rsp = queue(gw, REQ_ID), queue(gw, RSP_ID)
    req.send(payload, True, sender)
    got = receive(rsp, reply_type, timeout)
    return None if got is None else parse(got[0])


# The C client.
def build_peer(out_dir, lib_dir):
    return compile_client(PEER_SOURCE, os.path.join(out_dir, "localmsg_client"), lib_dir)


@pytest.fixture(scope="module")
def peer(tmp_path_factory):
    return build_peer(str(tmp_path_factory.mktemp("peer")), os.path.dirname(LIBPALOMET))


@pytest.fixture(scope="module")
def short_poll_peer(tmp_path_factory):
    """The client built from the same sources with a poll limit of 200 empty
    polls (under a second) instead of about 60 s."""
    lib_dir = str(tmp_path_factory.mktemp("shortpoll"))
    sim_dir = os.path.join(BUILD_DIR, "sim", "platform")
    sources = glob.glob(os.path.join(SOURCE_DIR, "agent", "localmsg", "client", "*.cpp"))
    subprocess.run(["g++", "-std=c++17", "-shared", "-fPIC", "-fvisibility=hidden",
                    "-DTR069_MSG_POLL_LIMIT=200", "-DPALOMET_INTERNAL",
                    "-I", os.path.join(SOURCE_DIR, "agent"),
                    *sources, os.path.join(SOURCE_DIR, "agent", "runtime", "gw_root.cpp"),
                    "-Wl,--version-script=" + MAP, "-Wl,-soname,libpalomet.so",
                    "-L", sim_dir, "-lgwsim", "-Wl,-rpath," + sim_dir,
                    "-o", os.path.join(lib_dir, "libpalomet.so")],
                   check=True, capture_output=True, text=True)
    return build_peer(lib_dir, lib_dir)


def run_peer(gw, exe, *args, timeout=30):
    r = subprocess.run([exe, *[str(a) for a in args]], env=gw.env(), capture_output=True,
                       text=True, timeout=timeout)
    assert r.returncode == 0, r.stderr
    rc = int(re.search(r"^rc=(-?\d+)$", r.stdout, re.M).group(1))
    values = dict((int(m.group(1)), m.group(2)) for m in re.finditer(r"^(\d+)=(.*)$", r.stdout, re.M))
    return rc, [values[i] for i in sorted(values)]


def test_queues_as_clients_find_them(gw):
    """Keys, modes and sizes; stale messages of an earlier run are gone; the
    start-up marker exists for the first 20 s."""
    old = sysv_ipc.MessageQueue(key(gw, REQ_ID), sysv_ipc.IPC_CREAT, mode=0o600, max_message_size=MSG_LEN)
    old.send(record(0, 24, pairs=[(URL, "")], req_id=1), True, 2)
    started = time.monotonic()
    agent = gw.start()
    req, rsp = wait_served(gw)
    assert os.path.exists(gw.path("/qvconf/stoprcv.tmp")) or wait_for(
        lambda: os.path.exists(gw.path("/qvconf/stoprcv.tmp")), what="marker")

    listing = subprocess.run(["ipcs", "-q"], capture_output=True, text=True, check=True).stdout
    for q, ipc_id in ((req, REQ_ID), (rsp, RSP_ID)):
        assert q.key == key(gw, ipc_id)
        assert q.mode & 0o777 == 0o560
        assert q.max_size == QUEUE_BYTES
        assert q.current_messages == 0
        assert re.search(r"^0x%08x\s+%d\s+\S+\s+560\s" % (q.key & 0xffffffff, q.id), listing, re.M), listing
    assert req.id != old.id
    detail = subprocess.run(["ipcs", "-q", "-i", str(req.id)], capture_output=True, text=True).stdout
    assert "qbytes=%d" % QUEUE_BYTES in detail

    # The stale request went with its queue: it was never answered.
    assert receive(rsp, 10, timeout=0.2) is None

    wait_for(lambda: not os.path.exists(gw.path("/qvconf/stoprcv.tmp")), timeout=30, what="marker removal")
    assert time.monotonic() - started > 19
    assert agent.running()
    assert agent.stop() == 0


def test_c_client_sets_then_reads(gw, agent, peer):
    rc, values = run_peer(gw, peer, "set", 4, USERNAME, "alice", UNKNOWN, "x")
    assert (rc, values) == (-1, ["0", "1007"])
    rc, values = run_peer(gw, peer, "get", 4, USERNAME, UNKNOWN)
    assert (rc, values) == (-1, ["alice", "1007"])
    rc, values = run_peer(gw, peer, "get", 20, USERNAME)
    assert (rc, values) == (0, ["alice"])
    rc, _ = run_peer(gw, peer, "acslan", 4, 1)
    assert rc == 0


def test_c_client_without_agent(gw, peer):
    started = time.monotonic()
    assert run_peer(gw, peer, "get", 4, USERNAME)[0] == 1001
    assert run_peer(gw, peer, "changed", 4, USERNAME)[0] == 1001
    assert time.monotonic() - started < 2


def test_client_refusals_send_nothing(gw, peer):
    req = sysv_ipc.MessageQueue(key(gw, REQ_ID), sysv_ipc.IPC_CREAT, mode=0o560, max_message_size=MSG_LEN)
    sysv_ipc.MessageQueue(key(gw, RSP_ID), sysv_ipc.IPC_CREAT, mode=0o560, max_message_size=MSG_LEN)
    twelve = [USERNAME] * 12
    assert run_peer(gw, peer, "get", 4, *twelve)[0] == 1002
    assert run_peer(gw, peer, "get", 19, USERNAME)[0] == 1011
    assert run_peer(gw, peer, "get", 1, USERNAME)[0] == 1011
    assert run_peer(gw, peer, "set", 4, USERNAME, "v" * 516)[0] == 1016
    assert run_peer(gw, peer, "rawnotify", 28, 1001, 7997)[0] == 1002
    assert req.current_messages == 0
    assert run_peer(gw, peer, "rawnotify", 28, 1001, 7996)[0] == 0
    assert req.current_messages == 1


def fake_agent_answers(gw, answer, timeout=10.0):
    """Takes one request from the queue and sends what answer(request) gives."""
    req = queue(gw, REQ_ID)
    rsp = queue(gw, RSP_ID)
    got = receive(req, 0, timeout)
    assert got is not None, "no request"
    for reply_type, payload in answer(parse(got[0]), got[1]):
        rsp.send(payload, True, reply_type)


def test_reply_with_another_request_id_is_dropped(gw, peer):
    for ipc_id in (REQ_ID, RSP_ID):
        sysv_ipc.MessageQueue(key(gw, ipc_id), sysv_ipc.IPC_CREAT, mode=0o560, max_message_size=MSG_LEN)
    def answer(request, sender):
        assert (sender, request["msgclass"], request["cmd"], request["num"]) == (4, 0, 24, 1)
        assert request["pairs"] == [(USERNAME, "")]
        rid = request["req_id"]
        return [(12, record(0, 24, req_id=rid + 1, pairs=[(USERNAME, "not mine")])),
                (12, record(0, 24, req_id=rid, pairs=[(USERNAME, "mine")]))]

    with subprocess.Popen([peer, "get", "4", USERNAME], env=gw.env(), stdout=subprocess.PIPE,
                          text=True) as proc:
        try:
            fake_agent_answers(gw, answer)
            out, _ = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
    assert "rc=0\n" in out and "0=mine\n" in out, out


def test_nobody_answers(gw, short_poll_peer):
    for ipc_id in (REQ_ID, RSP_ID):
        sysv_ipc.MessageQueue(key(gw, ipc_id), sysv_ipc.IPC_CREAT, mode=0o560, max_message_size=MSG_LEN)
    started = time.monotonic()
    assert run_peer(gw, short_poll_peer, "get", 4, USERNAME)[0] == 1004
    assert time.monotonic() - started < 10
    # The semaphore was given back: the next call gets as far as its time-out again.
    assert run_peer(gw, short_poll_peer, "get", 4, USERNAME)[0] == 1004
    sem = sysv_ipc.Semaphore(key(gw, SEM_ID))
    assert sem.value == 1
    assert sem.mode & 0o777 == 0o666


def test_independent_client_requests(gw, agent):
    # Read: the header comes back as sent, with the sender's reply type.
    reply = exchange(gw, 20, record(0, 24, req_id=41, reserved=7, pairs=[(URL, ""), (UNKNOWN, "")]), 21)
    assert (reply["msgclass"], reply["cmd"], reply["reserved"], reply["req_id"], reply["num"]) == (0, 24, 7, 41, 2)
    assert reply["result"] == -1
    assert reply["pairs"] == [(URL, "http://127.0.0.1:7548/acs"), (UNKNOWN, "1007")]

    reply = exchange(gw, 4, record(1, 10, req_id=42, pairs=[(CR_USERNAME, "bob"), (UNKNOWN, "x")]), 12)
    assert (reply["result"], reply["pairs"]) == (-1, [(CR_USERNAME, "0"), (UNKNOWN, "1007")])

    # Wrong counts and commands.
    assert exchange(gw, 4, record(0, 24, num=12, req_id=43), 12)["result"] == 1002
    assert exchange(gw, 4, record(1, 99, req_id=44, pairs=[(URL, "")]), 12)["result"] == 1010
    assert exchange(gw, 30, record(5, 10, req_id=45, pairs=[("-level", "4")]), 31)["result"] == -1

    # Raw blocks.
    reply = exchange(gw, 4, record(9, block=(1234, b""), req_id=46), 12)
    assert reply["result"] == -1000
    reply = exchange(gw, 4, record(10, block=(1234, b""), req_id=47), 12)
    assert reply["result"] == -1000 and reply["mtext"][:4] == b"\0\0\0\0"
    assert exchange(gw, 4, record(9, block=(20160918, struct.pack("=I", 1)), req_id=48), 12)["result"] == 0

    # No reply for class 6 nor for a sender without reply type; the alarm is
    # sent 4 bytes shorter. The next request is still served.
    req = queue(gw, REQ_ID)
    req.send(record(6, req_id=49), True, 4)
    req.send(record(0, 24, req_id=50, pairs=[(URL, "")]), True, 19)
    alarm = struct.pack("=6i", 3, 0, 0, 0, 0, 0)[:20] + struct.pack("=3I", 3, 1, 0)
    req.send(alarm.ljust(8020, b"\0"), True, 28)
    reply = exchange(gw, 4, record(0, 24, req_id=51, pairs=[(URL, "")]), 12)
    assert reply["req_id"] == 51
    assert receive(queue(gw, RSP_ID), 0, timeout=0.3) is None


def test_independent_client_notifications(gw, agent):
    """Changed values are merged into the value store, which the agent saves
    when it stops; a known name next to an unknown one is still merged."""
    req = queue(gw, REQ_ID)
    req.send(record(4, pairs=[(UNKNOWN, "x"), (CR_USERNAME, "carol")]), True, 28)
    req.send(record(2, pairs=[(USERNAME, ""), (UNKNOWN, "")]), True, 28)
    # Notifications are never answered; a request behind them is.
    reply = exchange(gw, 4, record(0, 24, req_id=3, pairs=[(URL, "")]), 12)
    assert reply["req_id"] == 3
    assert agent.stop() == 0
    saved = gw.read("/qvconf/cpe_mib.xml")
    assert re.search(r'name="ConnectionRequestUsername"[^>]*>carol<', saved), saved
    assert "NoSuchThing" not in saved


def test_manual_inform_without_management_address(gw):
    gw.set_conf(wan__ip="0.0.0.0")
    a = gw.start()
    wait_served(gw)
    gw.write("/var/inform_success", "")
    started = time.monotonic()
    reply = exchange(gw, 4, record(8, req_id=5), 12, timeout=15)
    assert reply["result"] == 5 and reply["req_id"] == 5
    assert time.monotonic() - started < 5
    assert "informstatus=5" in gw.read("/var/hgstatus")
    assert not gw.exists("/var/inform_success")
    assert a.stop() == 0


def test_exports():
    names = set(re.findall(r"^\s+(\w+);", open(MAP).read(), re.M)) - {"local"}
    assert {"getParamVaules_fromTr069", "setParamValues_toTr069", "notifyChangedValues_toTr069",
            "notify_RawBlock_toTr09", "displayResult", "getRecvmsgTypeBySender"} <= names

    def defined(path):
        out = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True,
                             check=True).stdout
        return set(line.split()[-1] for line in out.splitlines() if line.strip())

    assert defined(LIBPALOMET) == names
    assert names <= defined(AGENT)
    soname = subprocess.run(["readelf", "-d", LIBPALOMET], capture_output=True, text=True).stdout
    assert "Library soname: [libpalomet.so]" in soname
