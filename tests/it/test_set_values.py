"""SetParameterValues through the real agent and the scripted ACS: a request
that faults leaves every value as it was, and an array count that the
request does not hold costs the agent nothing."""

import os
import re
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
from gateway import AGENT  # noqa: E402
from test_param_methods import IGD, WLAN1, fault_code, session, spv  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

SSID = WLAN1 + "SSID"
MS = IGD + "ManagementServer."
DEVICE_SET = re.compile(r"^sarnic \S+ set ")


def device_sets(gw, start, end):
    """Set calls of the device library between two marks of the call log."""
    return [l for l in gw.calls()[start:end] if DEVICE_SET.match(l)]


def param_faults(answer):
    return [(f.findtext("ParameterName"), f.findtext("FaultCode"))
            for f in answer.rpc().findall(".//SetParameterValuesFault")]


# A refused form of each type, each sent after a good SSID.
REFUSED = [
    (WLAN1 + "Enable", "xsd:boolean", "maybe"),
    (WLAN1 + "Enable", "xsd:boolean", "True"),
    (WLAN1 + "Enable", "xsd:boolean", ""),
    (MS + "STUNMaximumKeepAlivePeriod", "xsd:int", "12a"),
    (MS + "STUNMaximumKeepAlivePeriod", "xsd:int", "2147483648"),
    (MS + "STUNMaximumKeepAlivePeriod", "xsd:int", ""),
    (MS + "PeriodicInformInterval", "xsd:unsignedInt", "-1"),
    (MS + "PeriodicInformInterval", "xsd:unsignedInt", "4294967296"),
    (MS + "PeriodicInformInterval", "xsd:unsignedInt", ""),
    (MS + "PeriodicInformTime", "xsd:dateTime", "yesterday"),
    (MS + "PeriodicInformTime", "xsd:dateTime", ""),
]


def test_a_request_that_faults_sets_nothing(gw):
    methods = [spv([(SSID, "xsd:string", "new-ssid-%d" % i), bad], key="refused-%d" % i)
               for i, bad in enumerate(REFUSED)]
    # The same good value alone is set: the call log does show sets.
    methods.append(spv([(SSID, "xsd:string", "new-ssid")], key="good"))
    marks = {}
    answers = session(gw, *methods, on_send=lambda i, agent: marks.setdefault(i, len(gw.calls())))

    for i, bad in enumerate(REFUSED):
        a = answers[i]
        assert fault_code(a) == "9003", bad
        assert param_faults(a) == [(bad[0], "9007")], bad
        assert device_sets(gw, marks[i], marks[i + 1]) == [], bad

    assert answers[-1].rpc().findtext("Status") == "0"
    sets = device_sets(gw, marks[len(REFUSED)], marks[len(methods)])
    assert [l.split()[1] for l in sets] == ["dev_LANDevice_WLANConfiguration_SSID",
                                            "dev_ManagementServer_ParameterKey"]
    assert "value=new-ssid " in sets[0]


def vm_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))


CLAIM = 2000000

# Each request holds one structure and claims two million.
HUGE_CLAIMS = [
    ("SetParameterValues",
     '<cwmp:SetParameterValues><ParameterList SOAP-ENC:arrayType="cwmp:ParameterValueStruct[%d]">'
     '<ParameterValueStruct><Name>%s</Name><Value xsi:type="xsd:string">x</Value></ParameterValueStruct>'
     "</ParameterList><ParameterKey>k</ParameterKey></cwmp:SetParameterValues>" % (CLAIM, SSID)),
    ("GetParameterValues",
     '<cwmp:GetParameterValues><ParameterNames SOAP-ENC:arrayType="xsd:string[%d]">'
     "<string>%s</string></ParameterNames></cwmp:GetParameterValues>" % (CLAIM, SSID)),
    ("SetParameterAttributes",
     '<cwmp:SetParameterAttributes><ParameterList SOAP-ENC:arrayType="cwmp:SetParameterAttributesStruct[%d]">'
     "<SetParameterAttributesStruct><Name>%s</Name><NotificationChange>false</NotificationChange>"
     "<Notification>0</Notification><AccessListChange>false</AccessListChange>"
     '<AccessList SOAP-ENC:arrayType="xsd:string[%d]"/></SetParameterAttributesStruct>'
     "</ParameterList></cwmp:SetParameterAttributes>" % (CLAIM, SSID, CLAIM)),
    ("GetParameterAttributes",
     '<cwmp:GetParameterAttributes><ParameterNames SOAP-ENC:arrayType="xsd:string[%d]">'
     "<string>%s</string></ParameterNames></cwmp:GetParameterAttributes>" % (CLAIM, SSID)),
]


def test_a_claimed_array_count_costs_nothing(gw):
    methods = [m for _, m in HUGE_CLAIMS]
    peaks, marks = {}, {}

    def on_send(i, agent):
        peaks[i] = vm_hwm_kib(agent.pid)
        marks[i] = len(gw.calls())

    answers = session(gw, *methods, on_send=on_send)
    for i, (method, _) in enumerate(HUGE_CLAIMS):
        assert len(answers[i].body) < 64 * 1024, method
        # The agent's peak resident size while it answered: a message buffer
        # of the pool touched for the first time adds about 350 KiB; the
        # claimed entries would add hundreds of MiB.
        assert peaks[i + 1] - peaks[i] < 2048, (method, peaks)

    spv_answer, gpv_answer, spa_answer, gpa_answer = answers
    assert fault_code(spv_answer) == "9003"
    assert param_faults(spv_answer) == []
    assert device_sets(gw, marks[0], marks[1]) == []
    # The other methods read the structures present, whatever the count says.
    assert [s.findtext("Name") for s in gpv_answer.rpc().iter("ParameterValueStruct")] == [SSID]
    assert spa_answer.method == "SetParameterAttributesResponse"
    assert [s.findtext("Name") for s in gpa_answer.rpc().iter("ParameterAttributeStruct")] == [SSID]
