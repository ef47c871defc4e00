"""tools/run-demo.sh as a user runs it: in a session of its own, stopped by a
signal to the script alone, with the bundled ACS or with one of the user's
own."""

import os
import re
import shutil
import signal
import subprocess
import sys

import pytest

from gateway import BUILD_DIR, SOURCE_DIR, wait_until
from test_conn_req import listening

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import acs as acslib  # noqa: E402

DEMO = os.path.join(SOURCE_DIR, "tools", "run-demo.sh")
AGENT = os.path.join(BUILD_DIR, "agent", "agent")
CR_USER, CR_PASSWORD = "acs", "example-only"  # the fixture's connection-request credentials

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")


def session_members(sid):
    """{pid: command line} of the live processes of a session."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z" and int(fields[3]) == sid:
            out[int(entry)] = cmd
    return out


def kind(cmdline):
    return "agent" if "/agent/agent " in cmdline else "acs" if "acs.py" in cmdline else "other"


class Demo:
    """The demo in a session of its own (setsid, as from a terminal), or
    started in the background by a shell script in such a session; its
    output in a file."""

    def __init__(self, tmp_path, background=False, **env):
        self.out_path = str(tmp_path / "demo.out")
        argv = ["sh", "-c", '"$0" & echo "demo pid $!"; wait', DEMO] if background else [DEMO]
        with open(self.out_path, "wb") as out:
            self.proc = subprocess.Popen(
                argv, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                start_new_session=True, env=dict(os.environ, BUILD_DIR=BUILD_DIR, **env))
        self.pid = int(self.wait_for(r"^demo pid (\d+)$").group(1)) if background else self.proc.pid
        self.root = None

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for(self, pattern, timeout=30):
        def seen():
            if self.proc.poll() is not None:
                raise AssertionError("demo ended (%s):\n%s" % (self.proc.returncode, self.output()))
            return re.search(pattern, self.output(), re.M)
        wait_until(seen, timeout, repr(pattern))
        return re.search(pattern, self.output(), re.M)

    def started(self):
        """Waits for the root and the agent; their pids by kind."""
        self.root = self.wait_for(r"^gateway root: (\S+)$").group(1)
        wait_until(lambda: "agent" in map(kind, self.members().values()), 10, "agent")
        return self.members()

    def members(self):
        """What the demo started, alive."""
        return {p: c for p, c in session_members(self.proc.pid).items()
                if p not in (self.proc.pid, self.pid)}

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)


@pytest.fixture
def demo(tmp_path):
    demos = []

    def start(**env):
        demos.append(Demo(tmp_path, **env))
        return demos[-1]
    yield start
    for d in demos:
        d.close()


@pytest.mark.parametrize("signo, keep, background", [
    (signal.SIGTERM, "0", False),
    (signal.SIGINT, "1", False),
    (signal.SIGINT, "0", True),   # a background job of a script starts with SIGINT ignored
])
def test_signal_to_the_script_ends_everything(demo, signo, keep, background):
    d = demo(background=background, KEEP_ROOT=keep)
    members = d.started()
    # The agent and the ACS; the agent may be running one of the gateway's
    # stand-in tools just then.
    assert [kind(c) for c in members.values()].count("agent") == 1, members
    assert [kind(c) for c in members.values()].count("acs") == 1, members
    d.wait_for(r"session 1 closed")

    os.kill(d.pid, signo)
    d.proc.wait(timeout=15)
    assert d.members() == {}
    if keep == "1":
        assert "gateway root kept: %s" % d.root in d.output()
        # The agent stopped through its own stop work, not a kill.
        assert os.path.isdir(d.root + "/qvconf")
        assert not os.path.exists(d.root + "/qvconf/tr069.lock")
    else:
        assert not os.path.exists(d.root)


def test_own_acs_and_its_connection_request(demo):
    user, password = "cpe-own", "own-Secret-7"
    with acslib.ACS(steps=[acslib.digest_challenge(), acslib.inform_response(),
                           acslib.no_content()]) as server:
        d = demo(ACS_URL=server.url, ACS_USER=user, ACS_PASSWORD=password)
        members = d.started()
        assert "acs" not in map(kind, members.values()), "the bundled ACS stays off"
        cr_url = d.wait_for(r"^connection requests: (http://\S+) \(Digest, user \"(\S+)\"")
        assert cr_url.group(2) == CR_USER

        def informs():
            return [r for r in server.requests if r.method == "Inform"]
        wait_until(lambda: any(r.header("Authorization") for r in informs()), 30, "signed Inform")
        signed = [r for r in informs() if r.header("Authorization")][0]
        fields = acslib.parse_digest(signed.header("Authorization"))
        assert fields["username"] == user
        assert fields["response"] == acslib.digest_expected(fields, password)

        # The listener answers at the address and port the demo printed.
        port = int(re.match(r"http://[^:/]+:(\d+)/", cr_url.group(1)).group(1))
        assert listening(port)
        cr = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                             "--max-time", "10", "--interface", "127.0.0.1", "--digest",
                             "-u", "%s:%s" % (CR_USER, CR_PASSWORD), cr_url.group(1)],
                            capture_output=True, text=True, timeout=20)
        assert cr.stdout == "200", cr
        wait_until(lambda: informs()[-1].event_codes() == ["6 CONNECTION REQUEST"], 30,
                   "Inform of the connection request")

        assert password not in d.output()
        os.kill(d.pid, signal.SIGTERM)
        d.proc.wait(timeout=15)
        assert d.members() == {}
        assert not os.path.exists(d.root)
