"""Connection requests over TCP from peers that misbehave: a client that
connects and says nothing, many clients answering their challenges at once,
and a captured Authorization header sent again. After each, a plain
curl --digest still gets in."""

import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_conn_req import MGMT, PASSWORD, USER, agent_and_acs, curl, statuses  # noqa: E402,F401
from test_session import wait_hgstatus  # noqa: E402

REQUEST_LIMIT = 10  # seconds a connection has to deliver its request
SUCCESS = "Digest authenticate success, send 200 OK package."


def assert_listener_answers(port):
    out = curl(port, "--digest", "-u", "%s:%s" % (USER, PASSWORD))
    assert statuses(out) == ["401", "200"], out


def connect(port):
    return socket.create_connection((MGMT, port), timeout=REQUEST_LIMIT + 5,
                                    source_address=("127.0.0.1", 0))


def raw_get(port, headers=""):
    with connect(port) as s:
        s.sendall(("GET / HTTP/1.1\r\nHost: %s:%d\r\n%s\r\n" % (MGMT, port, headers)).encode())
        reply = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return reply.decode()
            reply += chunk


def test_silent_connection_holds_nobody_up(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    silent = connect(port)
    opened = time.monotonic()

    start = time.monotonic()
    assert_listener_answers(port)
    assert time.monotonic() - start < 3
    server.wait_closed(2)  # the session the request asked for

    # The silent one is let go at the limit, without a reply, as a failed read.
    assert silent.recv(64) == b""
    held = time.monotonic() - opened
    silent.close()
    assert REQUEST_LIMIT - 1 < held < REQUEST_LIMIT + 3, held
    wait_hgstatus(gw, "connectionrequeststatus", "1")
    assert_listener_answers(port)


def test_parallel_digest_requests_all_get_in(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    clients = []
    try:
        for _ in range(20):
            clients.append(subprocess.Popen(
                ["curl", "-s", "-i", "--max-time", "20", "--interface", "127.0.0.1", "--digest",
                 "-u", "%s:%s" % (USER, PASSWORD), "http://%s:%d/" % (MGMT, port)],
                stdout=subprocess.PIPE))
        outs = [c.communicate(timeout=30)[0].decode() for c in clients]
    finally:
        for c in clients:
            if c.poll() is None:
                c.kill()
            c.wait()
    assert [statuses(o) for o in outs] == [["401", "200"]] * 20, outs
    assert agent.output().count(SUCCESS) == 20

    conn = server.wait_closed(2)
    assert conn.requests[0].event_codes() == ["6 CONNECTION REQUEST"]
    assert_listener_answers(port)


def test_replayed_authorization_is_challenged_and_opens_no_session(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    r = subprocess.run(
        ["curl", "-s", "-v", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
         "--interface", "127.0.0.1", "--digest", "-u", "%s:%s" % (USER, PASSWORD),
         "http://%s:%d/" % (MGMT, port)],
        capture_output=True, timeout=20)
    assert r.stdout == b"200", r
    authorization = [l[2:] for l in r.stderr.decode().splitlines()
                     if l.startswith("> Authorization: Digest ")]
    assert len(authorization) == 1 and "nc=00000001" in authorization[0], r.stderr
    server.wait_closed(2)
    sessions = len(server.connections)

    for _ in range(3):
        reply = raw_get(port, authorization[0] + "\r\n")
        assert reply.startswith("HTTP/1.1 401 Authorization Required\r\n"), reply
    assert agent.output().count(SUCCESS) == 1
    wait_hgstatus(gw, "connectionrequeststatus", "2")
    time.sleep(1.5)  # a session would have started by now
    assert len(server.connections) == sessions

    assert_listener_answers(port)
    assert agent.output().count(SUCCESS) == 2
