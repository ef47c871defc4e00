"""Connection-request challenges that a slow ACS answers: a flood of
unauthenticated GETs cancels none of them, a replayed answer is still
refused, and a challenge expires at the agent's own lifetime."""

import os
import re
import secrets
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import acs as acslib  # noqa: E402
from test_conn_req import MGMT, PASSWORD, USER, agent_and_acs  # noqa: E402,F401
from test_conn_req_hostile import SUCCESS, assert_listener_answers, raw_get  # noqa: E402

NONCE_LIFE = 60      # seconds the agent lets a challenge be answered
WAN_DELAY = 0.3      # how late the ACS answers its challenge, as across a WAN
FLOOD_RATE = 3000    # unauthenticated GETs a second
OTHERS = 200         # challenges drawn by the flood while a client answers: far past a table of recent ones


def challenge(port):
    reply = raw_get(port)
    assert reply.startswith("HTTP/1.1 401 Authorization Required\r\n"), reply
    return re.search(r'nonce="([^"]*)"', reply).group(1)


def wait_for_challenges(flood, count, timeout=60):
    deadline = time.monotonic() + timeout
    while flood.challenges < count:
        assert flood.is_alive(), "the flood ended"
        assert time.monotonic() < deadline, "the flood drew %d challenges of %d" % (flood.challenges, count)
        time.sleep(0.005)


def authorization(nonce, nc="00000001"):
    fields = {"username": USER, "realm": "DigAuth", "nonce": nonce, "uri": "/", "qop": "auth",
              "nc": nc, "cnonce": secrets.token_hex(8)}
    fields["response"] = acslib.digest_expected(fields, PASSWORD, method="GET")
    return ('Authorization: Digest username="%(username)s", realm="%(realm)s", nonce="%(nonce)s", '
            'uri="%(uri)s", algorithm=MD5, response="%(response)s", qop=%(qop)s, nc=%(nc)s, '
            'cnonce="%(cnonce)s"' % fields)


def answer(port, header):
    return raw_get(port, header + "\r\n").split("\r\n", 1)[0]


class Flood(threading.Thread):
    """One thread sending unauthenticated GETs at the rate, a few connections
    in flight, each read to its 401; counts the challenges it got."""

    def __init__(self, port, rate=FLOOD_RATE, in_flight=8):
        super().__init__(daemon=True)
        self.port, self.rate, self.in_flight = port, rate, in_flight
        self.stop = threading.Event()
        self.challenges = 0
        self.elapsed = 0.0
        self.request = ("GET / HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (MGMT, port)).encode()

    def run(self):
        import selectors
        sel = selectors.DefaultSelector()
        start = time.monotonic()
        sent = 0
        try:
            while not self.stop.is_set():
                due = int((time.monotonic() - start) * self.rate)
                while sent < due and len(sel.get_map()) < self.in_flight:
                    s = socket.socket()
                    s.bind(("127.0.0.1", 0))
                    s.settimeout(5)
                    s.connect((MGMT, self.port))
                    s.sendall(self.request)
                    s.setblocking(False)
                    sel.register(s, selectors.EVENT_READ, bytearray())
                    sent += 1
                for key, _ in sel.select(timeout=0.001):
                    try:
                        chunk = key.fileobj.recv(4096)
                    except BlockingIOError:
                        continue
                    if chunk:
                        key.data.extend(chunk)
                        continue
                    if key.data.startswith(b"HTTP/1.1 401 "):
                        self.challenges += 1
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
        finally:
            self.elapsed = time.monotonic() - start
            for key in list(sel.get_map().values()):
                key.fileobj.close()
            sel.close()


def test_late_answers_get_in_during_a_flood_and_replays_do_not(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    flood = Flood(port)
    flood.start()
    results = []
    try:
        wait_for_challenges(flood, OTHERS)  # the flood is under way
        for _ in range(10):
            nonce = challenge(port)
            # The ACS across a WAN answers late; meanwhile the flood draws
            # many more challenges than a table of recent ones could hold.
            t = time.monotonic()
            wait_for_challenges(flood, flood.challenges + OTHERS)
            time.sleep(max(0.0, t + WAN_DELAY - time.monotonic()))
            header = authorization(nonce)
            results.append((answer(port, header), answer(port, header)))
    finally:
        flood.stop.set()
        flood.join(timeout=30)
    assert not flood.is_alive()
    print("flood: %d challenges in %.1f s (%.0f a second)" % (
        flood.challenges, flood.elapsed, flood.challenges / flood.elapsed))
    assert results == [("HTTP/1.1 200 OK", "HTTP/1.1 401 Authorization Required")] * 10, results
    assert agent.output().count(SUCCESS) == 10
    assert_listener_answers(port)


def test_a_challenge_expires_at_the_agents_lifetime(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    older = challenge(port)
    t_older = time.monotonic()
    time.sleep(3)
    newer = challenge(port)
    t_newer = time.monotonic()

    # Waits out the lifetime once: answered 2 s before it has passed, the newer
    # one gets in; 1 s after, the older one is challenged anew.
    time.sleep(max(0.0, t_newer + NONCE_LIFE - 2 - time.monotonic()))
    assert answer(port, authorization(newer)) == "HTTP/1.1 200 OK"
    assert time.monotonic() - t_newer < NONCE_LIFE
    time.sleep(max(0.0, t_older + NONCE_LIFE + 1 - time.monotonic()))
    assert answer(port, authorization(older)) == "HTTP/1.1 401 Authorization Required"
    assert agent.output().count(SUCCESS) == 1
