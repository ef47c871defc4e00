"""Operator alarms end to end: an alarm sent over the request queue by an
independent client makes the running agent open a session whose Inform
carries "M X_PY_ALARM" and the reported AlarmInfo instance."""

import ctypes
import os
import re
import struct
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import acs as acslib  # noqa: E402
from gateway import Gateway  # noqa: E402
from test_session import start_agent  # noqa: E402

sysv_ipc = pytest.importorskip("sysv_ipc")

CLONE_NEWIPC = 0x08000000
QUEUE_BYTES = 163840
REQ_ID = 254
TABLE = "InternetGatewayDevice.X_PY_Function.Log.AlarmInfo."
NAMES = ("TXPowerHighAlarm", "TXPowerLowAlarm", "RXPowerHighAlarm", "RXPowerLowAlarm")

libc = ctypes.CDLL(None, use_errno=True)

DEFINITIONS = """
        <obj name="X_ZOL_AlarmDefine" rw="0">
            <param name="lastest_alarm_id" type="u" rw="2" dev_func="dev_X_ZOL_AlarmDefine_lastest_alarm_id"/>
            <obj name="Severity" rw="0">%s</obj>
            <obj name="AlarmCode" rw="0">%s</obj>
        </obj>
        <obj name="X_PY_Function" rw="0">
            <obj name="Log" rw="0">
                <obj name="AlarmInfo" rw="1" max="16">
                    <obj name="0" rw="0">%s</obj>
                </obj>
            </obj>
        </obj>
""" % (
    "".join('<param name="%s" type="u" rw="2" dev_func="dev_AlarmDefine_Severity"/>' % n for n in NAMES),
    "".join('<param name="%s" type="u" rw="2" dev_func="dev_AlarmDefine_AlarmCode"/>' % n for n in NAMES),
    "".join('<param name="%s" type="%s" rw="0" dev_func="dev_AlarmInfo_%s"/>' % (p, t, p) for p, t in (
        ("AlarmID", "u"), ("AlarmCode", "u"), ("AlarmStatus", "u"), ("PerceivedSeverity", "u"),
        ("AlarmRaisedTime", "s"), ("AlarmClearedTime", "s"), ("AlarmDetail", "s"))))

STORED = """
    <obj name="X_ZOL_AlarmDefine">
        <param name="lastest_alarm_id">5</param>
        <obj name="Severity">%s</obj>
        <obj name="AlarmCode">%s</obj>
    </obj>
""" % ("".join('<param name="%s">1</param>' % n for n in NAMES),
       "".join('<param name="%s">%d</param>' % (n, 200 + i) for i, n in enumerate(NAMES)))


@pytest.fixture
def ipcns():
    """A fresh IPC namespace shared by this process and the agent."""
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
    lib = ctypes.CDLL(g.path("/qvrom/lib/libsarnic.so"))
    if not hasattr(lib, "dev_X_PY_Function_log_AlarmEnable"):
        g.close()
        pytest.skip("the simulated device library lacks the alarm settings functions")
    yield g
    g.close()


def insert_before_last(text, closing, extra):
    at = text.rindex(closing)
    return text[:at] + extra + text[at:]


def send_alarm(gw, private_code, status):
    key = sysv_ipc.ftok(gw.path("/etc"), REQ_ID, silence_warning=True)
    q = sysv_ipc.MessageQueue(key, max_message_size=8024)
    # msgclass 3, then the record over req_id; sent 4 bytes short.
    head = struct.pack("=5i", 3, 0, 0, 0, 0)
    q.send((head + struct.pack("=3I", private_code, status, 0)).ljust(8020, b"\0"), True, 28)


def test_alarm_is_reported_in_the_next_inform(gw):
    param = gw.read("/qvconf/param.xml")
    gw.write("/qvconf/param.xml", insert_before_last(param, "</obj>\n</TR069>", DEFINITIONS))
    mib = gw.read("/qvconf/cpe_mib.xml")
    gw.write("/qvconf/cpe_mib.xml", insert_before_last(mib, "</obj>", STORED), mode=0o600)
    gw.device_value("dev_X_PY_Function_log_AlarmEnable", "1")
    gw.device_value("dev_X_PY_Function_log_AlarmLevel", "2")
    gw.device_value("dev_X_PY_Function_log_NumberOfAlarmInfo", "4")

    server = acslib.ACS()
    server.start()
    try:
        agent = start_agent(gw, server.url)
        server.wait_closed(1)
        send_alarm(gw, 3, 1)
        conn = server.wait_closed(2, timeout=30)
        inform = conn.requests[0]
        assert "M X_PY_ALARM" in inform.event_codes()
        params = inform.params()
        for name in ("AlarmID", "AlarmCode", "AlarmStatus", "PerceivedSeverity",
                     "AlarmRaisedTime", "AlarmClearedTime", "AlarmDetail"):
            assert TABLE + "1." + name in params, sorted(params)
        assert "private_AlarmCode=3   alarmStatus=1" in agent.output()
        assert agent.stop() == 0
        # The next raise gets the following id; it survives in the value store.
        assert re.search(r'name="lastest_alarm_id"[^>]*>6<', gw.read("/qvconf/cpe_mib.xml"))
    finally:
        server.stop()
