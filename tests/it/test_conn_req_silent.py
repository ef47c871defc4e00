"""Connection requests over TCP while one peer holds many silent connections
open, opening each again as soon as the agent closes it: the ACS still gets
in, every time and at once."""

import os
import selectors
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_conn_req import MGMT, PASSWORD, USER, agent_and_acs, statuses  # noqa: E402,F401

SILENT = 40        # connections the peer holds open
DURATION = 60      # seconds it keeps at it
EVERY = 5          # seconds between two requests of the ACS
ANSWERED_IN = 3    # seconds within which each request must be answered


class SilentPeer(threading.Thread):
    """Holds `count` connections that never send, opening a new one as soon as
    the agent closes one; counts the re-openings."""

    def __init__(self, port, count=SILENT):
        super().__init__(daemon=True)
        self.port, self.count = port, count
        self.stop = threading.Event()
        self.reopened = 0
        self.error = None

    def open(self, sel):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        s.setblocking(False)
        s.connect_ex((MGMT, self.port))
        sel.register(s, selectors.EVENT_READ)

    def run(self):
        sel = selectors.DefaultSelector()
        try:
            for _ in range(self.count):
                self.open(sel)
            while not self.stop.is_set():
                for key, _ in sel.select(timeout=0.1):
                    try:
                        data = key.fileobj.recv(64)
                    except (BlockingIOError, InterruptedError):
                        continue
                    except OSError:
                        data = b""
                    if data:
                        raise AssertionError("a silent connection got a reply: %r" % data)
                    sel.unregister(key.fileobj)
                    key.fileobj.close()
                    self.open(sel)
                    self.reopened += 1
        except Exception as e:  # reported by the test
            self.error = e
        finally:
            for key in list(sel.get_map().values()):
                key.fileobj.close()
            sel.close()


def test_many_silent_connections_reopened_keep_nobody_out(agent_and_acs):
    gw, server, agent, port = agent_and_acs
    peer = SilentPeer(port)
    peer.start()
    answers = []
    try:
        start = time.monotonic()
        while time.monotonic() - start < DURATION:
            # The first request comes once the silent ones fill the agent.
            time.sleep(EVERY)
            t = time.monotonic()
            out = subprocess.run(
                ["curl", "-s", "-i", "--max-time", "10", "--interface", "127.0.0.1", "--digest",
                 "-u", "%s:%s" % (USER, PASSWORD), "http://%s:%d/" % (MGMT, port)],
                capture_output=True, timeout=20).stdout.decode()
            answers.append((statuses(out), round(time.monotonic() - t, 2)))
    finally:
        peer.stop.set()
        peer.join(timeout=10)
    assert not peer.is_alive()
    assert peer.error is None, peer.error
    late = [a for a in answers if a[0] != ["401", "200"] or a[1] >= ANSWERED_IN]
    assert not late, answers
    assert len(answers) >= DURATION // EVERY - 1, answers
    # The agent let the silent ones go and they came back. A round takes a
    # little over the limit on an idle machine (a burst of re-openings
    # overflows the backlog, and the dropped ones try again a second or more
    # later) and longer on a busy one, so one whole round is what is sure.
    print("silent connections re-opened: %d" % peer.reopened)
    assert peer.reopened >= SILENT, peer.reopened
