"""Reboot, FactoryReset and ScheduleInform carried by the real agent with the
scripted ACS: what the ACS is answered, what reaches the simulated device
after the session, and what the next start (or the next session) reports."""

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
from cwmp_schema import check as check_schema  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

def device_calls(gw, name):
    return [l for l in gw.calls() if l.startswith("sarnic %s " % name)]


def boot_inform(gw):
    """Starts the agent against a fresh ACS that only answers; returns the
    events of the boot Inform, then stops both."""
    server = acs.ACS()
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        inform = server.wait_requests(1, timeout=60)[0]
        assert inform.method == "Inform"
        return inform.events()
    finally:
        if agent is not None:
            assert agent.stop() == 0
        server.stop()


def rpc(body):
    return acs.soap(body, cwmp_id="acs-1")


def test_reboot_after_the_session_and_m_reboot_at_the_next_start(gw):
    seen_at_end = []

    def end_of_session(request):
        seen_at_end.append(device_calls(gw, "dev_reboot"))
        return ""

    server = acs.ACS(steps=[acs.inform_response(),
                            rpc("<cwmp:Reboot><CommandKey>reboot-key-7</CommandKey></cwmp:Reboot>"),
                            acs.Step(status=204, body=end_of_session)])
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        answer = server.wait_requests(3, timeout=60)[2]
        assert answer.method == "RebootResponse"
        assert answer.cwmp_id == "acs-1"
        check_schema(answer.body)
        wait_until(lambda: device_calls(gw, "dev_reboot"), 20, "reboot call")
        assert seen_at_end == [[]]  # nothing before the ACS ended the session
        assert len(device_calls(gw, "dev_reboot")) == 1
        # Already on disk, so that a reboot that bypasses the stop handler keeps it.
        mib = gw.read("/qvconf/cpe_mib.xml")
        assert re.search(r'name="X_ZOL_COM_command_key">reboot-key-7<', mib)
        assert re.search(r'name="X_ZOL_COM_flag_reboot">1<', mib)
        agent.signal(signal.SIGKILL)
        agent.wait()
    finally:
        if agent is not None and agent.running():
            agent.stop()
        server.stop()

    events = boot_inform(gw)
    assert ("M Reboot", "reboot-key-7") in events
    assert ("1 BOOT", "") in events
    # Reported once: the flag is cleared at that start.
    assert re.search(r'name="X_ZOL_COM_flag_reboot">0<', gw.read("/qvconf/cpe_mib.xml"))


def test_factory_reset_flag_and_bootstrap_at_the_next_start(gw):
    gw.write("/qvconf/fr.conf", b"\0\0\0\0")
    server = acs.ACS(steps=[acs.inform_response(), rpc("<cwmp:FactoryReset></cwmp:FactoryReset>"),
                            acs.no_content()])
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        answer = server.wait_requests(3, timeout=60)[2]
        assert answer.method == "FactoryResetResponse"
        check_schema(answer.body)
        wait_until(lambda: device_calls(gw, "dev_reboot"), 20, "reboot call")
        calls = [l.split()[1] for l in gw.calls()
                 if l.split()[1:2] in (["dev_factory_reset"], ["dev_reboot"])]
        assert calls == ["dev_factory_reset", "dev_reboot"]
        assert gw.read("/qvconf/fr.conf", "rb") == b"\x01\x00\x00\x00"
        assert gw.read("/qvconf/factory_reset_type") == "1\n"
        assert agent.stop() == 0
    finally:
        if agent is not None and agent.running():
            agent.stop()
        server.stop()

    events = boot_inform(gw)
    assert ("0 BOOTSTRAP", "") in events
    assert gw.read("/qvconf/fr.conf", "rb") == b"\x00\x00\x00\x00"


def test_schedule_inform_fault_then_a_new_session_with_the_cut_key(gw):
    key = "schedule-" + "0123456789abcdefghijklmnopqrstuvwxyz"[:31]
    assert len(key) == 40
    server = acs.ACS(steps=[
        acs.inform_response(),
        acs.soap("<cwmp:ScheduleInform><DelaySeconds>5s</DelaySeconds>"
                 "<CommandKey>bad</CommandKey></cwmp:ScheduleInform>", cwmp_id="acs-1"),
        acs.soap("<cwmp:ScheduleInform><DelaySeconds>2</DelaySeconds>"
                 "<CommandKey>%s</CommandKey></cwmp:ScheduleInform>" % key, cwmp_id="acs-2"),
        acs.no_content(),
    ])
    server.start()
    agent = None
    try:
        point_at(gw, server)
        agent = gw.start()
        reqs = server.wait_requests(4, timeout=60)
        fault, answer = reqs[2], reqs[3]
        assert fault.method == "Fault"
        assert fault.rpc().findtext(".//FaultCode") == "9003"
        assert fault.rpc().findtext(".//FaultString") == "Invalid arguments"
        check_schema(fault.body)
        assert answer.method == "ScheduleInformResponse"
        check_schema(answer.body)

        conn = server.wait_connections(2, timeout=20)
        server.wait(lambda: conn.requests, 20, "Inform of the second session")
        inform = conn.requests[0]
        assert inform.method == "Inform"
        assert ("M ScheduleInform", key[:32]) in inform.events()
        assert 1.5 <= inform.time - answer.time < 10
        assert agent.stop() == 0
    finally:
        if agent is not None and agent.running():
            agent.stop()
        server.stop()


def test_saved_diagnostic_resumes_at_boot(gw):
    gw.write("/qvconf/tasklist_conf.conf", task_file("dev_diagnostic", "dev_reboot"), 0o600)
    events = boot_inform(gw)
    assert ("8 DIAGNOSTICS COMPLETE", "") in events
    assert ("1 BOOT", "") in events
    assert len(device_calls(gw, "dev_diagnostic")) == 1
    assert device_calls(gw, "dev_reboot") == []  # a saved reboot is not resumed
    assert gw.read("/qvconf/tasklist_conf.conf", "rb") == b""
