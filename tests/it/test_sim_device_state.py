"""The simulated device library keeps what it read from its state files
between calls. Whatever a test changes between two calls, from another
process and within the same clock tick, the next call sees; the call log
keeps one whole line per call, also after it was cleared or the root was
emptied. Each case runs with the state watched and without a watch (no
inotify instance to be had), where the library looks at its files instead.
Without a gateway root the simulated gateway writes nothing at all.

The library is driven from a process of its own (this file run as a
script), as the agent drives it: functions looked up by name and called with
a value buffer and the instance numbers.
"""

import ctypes
import json
import os
import resource
import shutil
import subprocess
import sys
import threading

import pytest

from gateway import BUILD_DIR, Gateway, SOURCE_DIR

NAME = "dev_WANDevice_WANConnectionDevice_WANIPConnection_Name"
PASSWORD = "dev_ManagementServer_Password"
LOCATE = [1, 1, 1, 0]
KEY = NAME + ".1.1.1"
DEFAULTS = "/sim/device/defaults"
RESULT = "/sim/device/result/"
VALUES = "/sim/device/values/"
LOG = "/sim/calls.log"
MODES = ["watched", "without a watch"]


# ---- the driver: this file run as a script ----

def call(lib, c):
    """One call of a parameter function: [result, value]."""
    fn = getattr(lib, c["func"])
    fn.restype = ctypes.c_int
    text = c.get("type", "s") in "sdB"
    value = c.get("value")
    if text:
        buf = ctypes.create_string_buffer((value or "").encode(), 2048)
    else:
        buf = ctypes.c_int32(int(value or 0))
    locate = (ctypes.c_int * 4)(*c["locate"]) if c.get("locate") else None
    rc = fn(c.get("op", 0), ctypes.byref(buf), locate)
    return [rc, buf.value.decode() if text else buf.value]


def calls(lib, c):
    """c["count"] calls in each of c["threads"] threads at once."""
    workers = [threading.Thread(target=lambda: [call(lib, c) for _ in range(c["count"])])
               for _ in range(c["threads"])]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return c["count"] * c["threads"]


def forked_call(lib, c):
    """The call made by a forked child of the driver."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.write(w, json.dumps(call(lib, c)).encode())
        os._exit(0)
    os.close(w)
    answer = b""
    while chunk := os.read(r, 4096):
        answer += chunk
    os.close(r)
    os.waitpid(pid, 0)
    return json.loads(answer)


def no_descriptors(lib, c):
    """From now on no descriptor can be opened, until descriptors()."""
    free = os.dup(0)
    os.close(free)
    resource.setrlimit(resource.RLIMIT_NOFILE, (free, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
    return free


def descriptors(lib, c):
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(4096, hard), hard))
    return True


def inotify_instances(lib, c):
    n = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            n += "inotify" in os.readlink("/proc/self/fd/" + fd)
        except FileNotFoundError:  # the listing's own descriptor
            pass
    return n


COMMANDS = {"call": call, "calls": calls, "forked_call": forked_call,
            "no_descriptors": no_descriptors, "descriptors": descriptors,
            "inotify_instances": inotify_instances}


def drive(lib_path):
    lib = ctypes.CDLL(lib_path)
    for line in sys.stdin:
        c = json.loads(line)
        print(json.dumps(COMMANDS[c["cmd"]](lib, c)), flush=True)


def refused(device_path, platform_path):
    """A device get and set and a platform write, as a process without a
    gateway root makes them: their results."""
    device = ctypes.CDLL(device_path)
    platform = ctypes.CDLL(platform_path)
    get = call(device, {"func": NAME, "locate": LOCATE})
    put = call(device, {"func": NAME, "locate": LOCATE, "op": 1, "value": "x"})
    plat = platform.setcfgx(b"/var/hgstatus", b"informstatus", b"4")
    print(json.dumps({"get": get, "set": put, "setcfgx": plat}), flush=True)


# ---- the tests' side ----

class Device:
    """The library loaded in a driver process of the gateway root."""

    def __init__(self, gw, mode):
        self.proc = subprocess.Popen(
            [sys.executable, __file__, gw.path("/qvrom/lib/libsarnic.so")], env=gw.env(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if mode == "without a watch":
            # The first call finds no descriptor for a watch and never tries
            # again; its own log line is lost with it.
            self.ask("no_descriptors")
            self.get()
            self.ask("descriptors")
        else:
            self.get()
        assert self.ask("inotify_instances") == (1 if mode == "watched" else 0)
        gw.clear_calls()

    def ask(self, cmd, **args):
        self.proc.stdin.write(json.dumps(dict(cmd=cmd, **args)) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def get(self, func=NAME, locate=LOCATE, forked=False):
        return tuple(self.ask("forked_call" if forked else "call", func=func, locate=locate))

    def set(self, func, value, locate=None):
        return tuple(self.ask("call", func=func, op=1, value=value, locate=locate))

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=20)


@pytest.fixture
def gw():
    g = Gateway()
    g.write(DEFAULTS, NAME + "=seeded\n")
    yield g
    g.close()


@pytest.fixture(params=MODES)
def device(gw, request):
    d = Device(gw, request.param)
    yield d
    d.close()


def rewrite(gw, abs_path, content):
    """In place: same file, so same inode, and no change to its directory."""
    with open(gw.path(abs_path), "r+") as f:
        f.truncate(0)
        f.write(content)


def replace(gw, abs_path, content):
    """By another file renamed over it, as an editor saves."""
    gw.write(abs_path + ".new", content)
    os.replace(gw.path(abs_path + ".new"), gw.path(abs_path))


# What a test does between two calls, and what the next get answers.
CHANGES = [
    ("nothing changed", lambda gw: None, (0, "seeded")),
    ("an override in a new result directory",
     lambda gw: gw.write(RESULT + NAME + ".get", "-2\n"), (-2, "")),
    ("the override rewritten in place", lambda gw: rewrite(gw, RESULT + NAME + ".get", "5\n"), (5, "")),
    ("an override of both operations, the get's removed",
     lambda gw: (gw.write(RESULT + NAME, "-1\n"), gw.remove(RESULT + NAME + ".get")), (-1, "")),
    ("no override left", lambda gw: gw.remove(RESULT + NAME), (0, "seeded")),
    ("a stored value", lambda gw: gw.write(VALUES + KEY, "stored"), (0, "stored")),
    ("the stored value rewritten in place", lambda gw: rewrite(gw, VALUES + KEY, "STORED"), (0, "STORED")),
    ("the stored value removed", lambda gw: gw.remove(VALUES + KEY), (0, "seeded")),
    ("the seed rewritten in place, same size",
     lambda gw: rewrite(gw, DEFAULTS, NAME + "=SEEDED\n"), (0, "SEEDED")),
    ("the seed replaced by another file", lambda gw: replace(gw, DEFAULTS, NAME + "=other\n"), (0, "other")),
    ("the device state removed", lambda gw: shutil.rmtree(gw.path("/sim/device")), (0, "")),
    ("a sequence of results in a new state directory",
     lambda gw: gw.write(RESULT + NAME + ".get", "7\n8\n"), (7, "")),
    ("the sequence's last line, for good", lambda gw: None, (8, "")),
]


def test_every_change_between_two_calls_is_seen_by_the_next(gw, device):
    for what, change, expected in CHANGES:
        change(gw)
        assert device.get() == expected, what


def test_a_forked_child_leaves_the_parents_watch_alone(gw, device):
    assert device.get() == (0, "seeded")
    gw.write(RESULT + NAME + ".get", "7\n")
    # Had the child read the parent's watch, it would have taken the
    # parent's news of the override with it.
    assert device.get(forked=True) == (7, "")
    assert device.get() == (7, "")


def test_call_log_after_it_was_cleared_or_the_root_emptied(gw, device):
    line = "sarnic %s get locate=1,1,1,0 value=seeded result=0" % NAME
    assert device.get() == (0, "seeded")
    assert device.set(PASSWORD, "s3cret") == (0, "s3cret")
    assert gw.calls() == [line, "sarnic %s set locate=- value=*** result=0" % PASSWORD]

    gw.clear_calls()
    assert device.get() == (0, "seeded")
    assert gw.calls() == [line]

    shutil.rmtree(gw.path("/sim"))
    gw.write(DEFAULTS, NAME + "=seeded\n")
    assert device.get() == (0, "seeded")
    assert gw.calls() == [line]


def test_lines_of_processes_threads_and_tools_never_interleave(gw):
    line = "sarnic %s get locate=1,1,1,0 value=seeded result=0" % NAME
    # Far longer than the pieces in which bash writes a line.
    long_arg = "a" * 100000
    tool_line = "bin iptables " + long_arg
    devices = [Device(gw, mode) for mode in MODES * 2]
    tools = [subprocess.Popen([gw.path("/sim/bin/iptables"), long_arg], env=gw.env())
             for _ in range(4)]
    counts = []

    def keep_calling(d):
        # Two threads of each process call until the last tool is done.
        n, done = 0, False
        while not done:
            done = all(t.poll() is not None for t in tools)
            n += d.ask("calls", func=NAME, locate=LOCATE, count=20, threads=2)
        counts.append(n)

    callers = [threading.Thread(target=keep_calling, args=(d,)) for d in devices]
    for t in callers:
        t.start()
    for t in callers:
        t.join()
    for d in devices:
        d.close()
    assert [t.wait(timeout=60) for t in tools] == [0] * len(tools)
    lines = gw.calls()
    assert lines.count(tool_line) == len(tools)
    assert lines.count(line) == sum(counts)
    assert len(lines) == sum(counts) + len(tools)


# Without a gateway root, every library refuses, says why once, and writes
# nothing: not under a root that is not there, nor at the machine's "/".
DEVICE_LIB = os.path.join(BUILD_DIR, "sim", "devlib", "libsarnic.so")
PLATFORM_LIB = os.path.join(BUILD_DIR, "sim", "platform", "libgwsim.so")
STANDIN = os.path.join(SOURCE_DIR, "sim", "bin", "iptables")


@pytest.mark.parametrize("root", ["unset", "names no directory"])
def test_without_a_gateway_root_nothing_is_written(tmp_path, root):
    env = {k: v for k, v in os.environ.items() if k != "AGENT_ROOT"}
    as_user = []
    if root == "unset":
        # As nobody: a library that forgot the root could not write into "/".
        as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        said = "simulated gateway: AGENT_ROOT is not set; refusing to keep files in /sim/"
        stray = "/sim"
    else:
        env["AGENT_ROOT"] = stray = str(tmp_path / "gone")
        said = "simulated gateway: AGENT_ROOT=%s names no directory; refusing to create %s/sim/" % (
            stray, stray)
    existed = os.path.exists(stray)

    libs = subprocess.run([*as_user, sys.executable, __file__, "--refused", DEVICE_LIB, PLATFORM_LIB],
                          env=env, capture_output=True, text=True, timeout=60)
    assert json.loads(libs.stdout) == {"get": [-1, ""], "set": [-1, "x"], "setcfgx": -1}, libs.stderr
    assert libs.stderr.splitlines() == [said, said]  # once from each library

    tool = subprocess.run([*as_user, STANDIN, "-L"], env=env, capture_output=True, text=True,
                          timeout=60)
    assert (tool.returncode, tool.stderr.splitlines()) == (1, [said])

    assert os.path.exists(stray) == existed
    assert os.listdir(tmp_path) == []


if __name__ == "__main__":
    if sys.argv[1] == "--refused":
        refused(sys.argv[2], sys.argv[3])
    else:
        drive(sys.argv[1])
