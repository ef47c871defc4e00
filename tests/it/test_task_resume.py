"""Tasks saved in the task file before a reboot, resumed by the real agent at
its start: one killed while it runs keeps the ones behind it for the next
start."""

import fcntl
import os
import re
import signal
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs  # noqa: E402
from gateway import AGENT, point_at, task_file, wait_until  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

TASKS = "/qvconf/tasklist_conf.conf"
TASK_FUNCS = ("dev_diagnostic", "dev_factory_reset", "dev_reboot")


def task_calls(gw):
    """The device functions of the tasks, in the order they were called."""
    names = [l.split()[1] for l in gw.calls() if l.startswith("sarnic ")]
    return [n for n in names if n in TASK_FUNCS]


def waiting_for_lock(pid, path):
    """True when process pid waits for the lock held on path (/proc/locks
    marks a waiting request with "->")."""
    inode = os.stat(path).st_ino
    with open("/proc/locks") as f:
        for line in f:
            m = re.match(r"\d+: -> FLOCK\s+\S+\s+\S+\s+(\d+)\s+\S+:\S+:(\d+) ", line)
            if m and int(m.group(1)) == pid and int(m.group(2)) == inode:
                return True
    return False


def test_task_killed_while_it_runs_keeps_the_next_one_for_the_next_start(gw):
    saved = task_file("dev_diagnostic", "factory_reset")
    gw.write(TASKS, saved, 0o600)
    # The device takes a line of a result sequence under the file's lock:
    # while the test holds it, the diagnostic waits inside the device.
    result = gw.path("/sim/device/result/dev_diagnostic")
    gw.write("/sim/device/result/dev_diagnostic", "0\n0\n")
    with open(result, "r+") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        agent = gw.start()
        wait_until(lambda: waiting_for_lock(agent.pid, result) or not agent.running(), 30,
                   "diagnostic waiting in the device")
        assert agent.running(), agent.output()[-4000:]
        agent.signal(signal.SIGKILL)
        agent.wait()
    assert task_calls(gw) == []
    # Both tasks are still saved, byte for byte.
    assert gw.read(TASKS, "rb") == saved

    server = acs.ACS()
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        inform = server.wait_requests(1, timeout=60)[0]
        assert inform.method == "Inform"
        # The diagnostic that never finished runs again, then the reset
        # behind it, which reboots (the same start already reads its flag).
        events = inform.events()
        assert ("8 DIAGNOSTICS COMPLETE", "") in events
        assert ("0 BOOTSTRAP", "") in events
        assert task_calls(gw) == ["dev_diagnostic", "dev_factory_reset", "dev_reboot"]
        assert gw.read("/qvconf/factory_reset_type") == "1\n"
        assert gw.read(TASKS, "rb") == b""
        assert agent.stop() == 0
    finally:
        if agent is not None and agent.running():
            agent.stop()
        server.stop()
