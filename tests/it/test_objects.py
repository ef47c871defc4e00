"""AddObject and DeleteObject carried by the real agent in a boot session with
the scripted ACS: the new instance is seen by the methods that follow, the
device's table follows, and the faults. Every answer is checked against the
CWMP schema."""

import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gateway import AGENT  # noqa: E402
from test_param_methods import IGD, fault_code, gpn, gpv, session, values  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

WCD = IGD + "WANDevice.1.WANConnectionDevice."
WCD_LIST = "/sim/device/instances/dev_WANConnectionDevice_inst.1"


def add(name, key="key-add"):
    return ("<cwmp:AddObject><ObjectName>%s</ObjectName><ParameterKey>%s</ParameterKey>"
            "</cwmp:AddObject>" % (name, key))


def delete(name, key="key-del"):
    return ("<cwmp:DeleteObject><ObjectName>%s</ObjectName><ParameterKey>%s</ParameterKey>"
            "</cwmp:DeleteObject>" % (name, key))


def names(answer):
    return [s.findtext("Name") for s in answer.rpc().find("ParameterList").findall("ParameterInfoStruct")]


def object_calls(gw, op):
    return [l for l in gw.calls() if l.startswith("sarnic dev_WANConnectionDevice_obj %s " % op)]


def test_add_see_and_delete(gw):
    added, listed, read, deleted, after = session(
        gw,
        add(WCD),
        gpn(WCD + "3.", "true"),
        gpv(WCD + "3.WANIPConnectionNumberOfEntries"),
        delete(WCD + "3."),
        gpn(WCD, "true"))

    assert added.method == "AddObjectResponse"
    assert [(e.tag, e.text) for e in added.rpc()] == [("InstanceNumber", "3"), ("Status", "0")]
    assert WCD + "3.X_QV_WANGponLinkConfig." in names(listed)
    assert [v[0] for v in values(read)] == [WCD + "3.WANIPConnectionNumberOfEntries"]

    assert deleted.method == "DeleteObjectResponse"
    assert [(e.tag, e.text) for e in deleted.rpc()] == [("Status", "0")]
    assert names(after) == [WCD + "1.", WCD + "2."]

    assert len(object_calls(gw, "add")) == 1 and len(object_calls(gw, "del")) == 1
    assert gw.read(WCD_LIST).split() == ["1", "2"]
    assert gw.read("/sim/device/values/dev_ManagementServer_ParameterKey") == "key-del"


def test_object_faults(gw):
    gw.write("/sim/device/result/dev_ManagementServer_ParameterKey.set", "-2\n")
    answers = session(
        gw,
        add(WCD[:-1]),
        add(WCD + "1."),
        delete(WCD),
        "<cwmp:AddObject><ObjectName>%s</ObjectName></cwmp:AddObject>" % WCD,
        add(IGD + "DeviceInfo."),
        add(IGD + "LANDevice.1.LANEthernetInterfaceConfig."),
        add(WCD))
    codes = [fault_code(a) for a in answers]
    assert [a.method for a in answers] == ["Fault"] * 7
    assert codes == ["9005", "9005", "9005", "9005", "9001", "9004", "9007"]
    # Only the last reached the device; its instance stays there.
    assert len(object_calls(gw, "add")) == 1 and not object_calls(gw, "del")
    assert gw.read(WCD_LIST).split() == ["1", "2", "3"]
