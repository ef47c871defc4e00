"""The ACS's parameter methods carried by the real agent in a boot session
with the scripted ACS: GetRPCMethods, GetParameterValues, SetParameterValues,
GetParameterNames, SetParameterAttributes and GetParameterAttributes. Every
answer is checked against the CWMP schema."""

import os
import sys
import threading
import xml.etree.ElementTree as ET

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs  # noqa: E402
from gateway import AGENT, point_at  # noqa: E402
from cwmp_schema import check as check_schema  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
ENC_ARRAY = "{http://schemas.xmlsoap.org/soap/encoding/}arrayType"
IGD = "InternetGatewayDevice."
WLAN1 = IGD + "LANDevice.1.WLANConfiguration.1."


# ---------------------------------------------------------------------------
# A boot session that carries the given methods

def session(gw, *methods, stop=True, on_send=None):
    """Runs the agent's boot session with the methods (body XML texts) asked
    one after the other; returns the CPE's answers in the same order. With
    on_send, on_send(i, agent) runs just as the ACS sends method i
    (i == len(methods): the closing empty answer, after the last method's
    answer came)."""
    agent = None
    closing = threading.Event()

    def probed(step, i):
        if on_send is None:
            return step
        inner = step.body

        def body(request):
            on_send(i, agent)
            if i == len(methods):
                closing.set()
            return inner(request) if callable(inner) else inner
        step.body = body
        return step

    steps = [acs.inform_response()]
    steps += [probed(acs.soap(m, cwmp_id="acs-%d" % i), i) for i, m in enumerate(methods)]
    steps.append(probed(acs.no_content(), len(methods)))
    server = acs.ACS(steps=steps)
    server.start()
    try:
        point_at(gw, server)
        agent = gw.start()
        # The Inform, the empty POST, then one answer per method.
        server.wait_requests(2 + len(methods), timeout=60)
        if on_send is not None:
            assert closing.wait(timeout=10), "the closing answer was never sent"
        answers = server.requests[2:2 + len(methods)]
        for i, a in enumerate(answers):
            assert a.cwmp_id == "acs-%d" % i
            check_schema(a.body)
        return answers
    finally:
        if agent is not None and stop:
            assert agent.stop() == 0
        server.stop()


def fault_code(answer):
    return answer.rpc().findtext(".//FaultCode")


def values(answer):
    """[(name, xsi:type, text)] of a GetParameterValuesResponse."""
    return [(s.findtext("Name"), s.find("Value").get(XSI_TYPE), s.findtext("Value") or "")
            for s in answer.rpc().find("ParameterList").findall("ParameterValueStruct")]


def infos(answer):
    return [(s.findtext("Name"), s.findtext("Writable"))
            for s in answer.rpc().find("ParameterList").findall("ParameterInfoStruct")]


def gpv(*names):
    return ('<cwmp:GetParameterValues><ParameterNames SOAP-ENC:arrayType="xsd:string[%d]">%s'
            "</ParameterNames></cwmp:GetParameterValues>"
            % (len(names), "".join("<string>%s</string>" % n for n in names)))


def spv(entries, key="key-1", attr="SOAP-ENC:arrayType"):
    structs = "".join(
        '<ParameterValueStruct><Name>%s</Name><Value xsi:type="%s">%s</Value></ParameterValueStruct>'
        % e for e in entries)
    return ('<cwmp:SetParameterValues><ParameterList %s="cwmp:ParameterValueStruct[%d]">%s'
            "</ParameterList><ParameterKey>%s</ParameterKey></cwmp:SetParameterValues>"
            % (attr, len(entries), structs, key))


def gpn(path, next_level):
    return ("<cwmp:GetParameterNames><ParameterPath>%s</ParameterPath><NextLevel>%s</NextLevel>"
            "</cwmp:GetParameterNames>" % (path, next_level))


def spa(name, notification, change="true"):
    return ('<cwmp:SetParameterAttributes><ParameterList SOAP-ENC:arrayType="cwmp:SetParameterAttributesStruct[1]">'
            "<SetParameterAttributesStruct><Name>%s</Name><NotificationChange>%s</NotificationChange>"
            "<Notification>%s</Notification><AccessListChange>false</AccessListChange>"
            '<AccessList SOAP-ENC:arrayType="xsd:string[0]"/></SetParameterAttributesStruct>'
            "</ParameterList></cwmp:SetParameterAttributes>" % (name, change, notification))


def gpa(*names):
    return ('<cwmp:GetParameterAttributes><ParameterNames SOAP-ENC:arrayType="xsd:string[%d]">%s'
            "</ParameterNames></cwmp:GetParameterAttributes>"
            % (len(names), "".join("<string>%s</string>" % n for n in names)))


def device_sets(gw, func):
    return [l for l in gw.calls() if l.startswith("sarnic %s set " % func)]


# ---------------------------------------------------------------------------

def test_get_rpc_methods(gw):
    (answer,) = session(gw, "<cwmp:GetRPCMethods></cwmp:GetRPCMethods>")
    methods = answer.rpc().find("MethodList")
    assert [s.text for s in methods.findall("string")] == [
        "GetRPCMethods", "SetParameterValues", "GetParameterValues", "GetParameterNames",
        "GetParameterAttributes", "SetParameterAttributes", "AddObject", "DeleteObject",
        "Reboot", "Download", "Upload", "FactoryReset", "ScheduleInform"]
    assert methods.get(XSI_TYPE) == "SOAP-ENC:Array"
    assert methods.get(ENC_ARRAY) == "cwmp:string[13]"


def test_get_parameter_values(gw):
    gw.device_value("dev_DeviceInfo_UpTime", "4294967295")
    gw.write("/sim/device/result/dev_DeviceInfo_ModelName.get", "-1\n")
    eth = IGD + "LANDevice.1.LANEthernetInterfaceConfig."
    full, partial, order, unknown, template, failed = session(
        gw,
        gpv(IGD + "DeviceInfo.UpTime", IGD + "DeviceInfo.Manufacturer", WLAN1 + "SSID"),
        gpv(IGD + "LANDevice.1.LANHostConfigManagement."),
        gpv(eth),
        gpv(IGD + "DeviceInfo.Manufacturer", IGD + "DeviceInfo.NoSuch"),
        gpv(IGD + "WANDevice.0.WANConnectionNumberOfEntries"),
        gpv(IGD + "DeviceInfo.ModelName"))

    assert values(full) == [(IGD + "DeviceInfo.UpTime", "xsd:unsignedInt", "4294967295"),
                            (IGD + "DeviceInfo.Manufacturer", "xsd:string", "ZOL"),
                            (WLAN1 + "SSID", "xsd:string", "ZOL-2G")]
    assert full.rpc().find("ParameterList").get(ENC_ARRAY) == "cwmp:ParameterValueStruct[3]"
    assert [v[0] for v in values(partial)] == [
        IGD + "LANDevice.1.LANHostConfigManagement." + n
        for n in ("DHCPServerEnable", "MinAddress", "MaxAddress", "DHCPLeaseTime")]
    # Sibling instances 1 to 4 each hold parameters and a child object: the
    # siblings' parameters first, then the children from the last sibling back.
    # (Within one object the parameters keep the definition tree's order.)
    got = [v[0] for v in values(order)]
    leaves = [n.rsplit(".", 1)[1] for n in got[:3]]
    stat_leaves = [n.rsplit(".", 1)[1] for n in got[12:14]]
    assert sorted(leaves) == ["Enable", "MACAddress", "Status"]
    assert sorted(stat_leaves) == ["BytesReceived", "BytesSent"]
    own = ["%s%d.%s" % (eth, i, n) for i in (1, 2, 3, 4) for n in leaves]
    stats = ["%s%d.Stats.%s" % (eth, i, n) for i in (4, 3, 2, 1) for n in stat_leaves]
    assert got == own + stats
    for answer, code in ((unknown, "9005"), (template, "9005"), (failed, "9002")):
        assert answer.method == "Fault"
        assert fault_code(answer) == code
        assert answer.rpc().find(".//ParameterValueStruct") is None


def test_set_parameter_values(gw):
    url = IGD + "ManagementServer.URL"
    user = IGD + "ManagementServer.Username"
    enable = IGD + "ManagementServer.PeriodicInformEnable"
    spellings = ["true", "1", "Enable", "TRUE", "false", "0", "Disable", "FALSE"]
    # The second value of Username asks for a reboot, the third is refused.
    gw.write("/sim/device/result/dev_ManagementServer_Username.set", "0\n1\n-2\n")
    methods = [spv([(url, "xsd:string", "http://a"), (user, "xsd:string", "u"),
                    (url, "xsd:string", "http://b")], key="repeated")]
    methods += [spv([(enable, "xsd:boolean", s)], key="bool-" + s) for s in spellings]
    methods += [spv([(user, "xsd:string", "first")], key="k0"),
                spv([(user, "xsd:string", "reboot")], key="k1"),
                spv([(user, "xsd:string", "refused")], key="k2")]
    methods += [spv([(url, "xsd:string", "http://" + a.split(":")[0])], key="attr-" + a.split(":")[0], attr=a)
                for a in ("SOAP-ENC:arrayType", "soap:arrayType", "soap-enc:arrayType", "soapenc:arrayType")]
    # The calls of the repeated request are those before the first boolean.
    answers = session(gw, *methods)

    repeated = answers[0]
    assert fault_code(repeated) == "9003"
    pf = repeated.rpc().findall(".//SetParameterValuesFault")
    assert [(f.findtext("ParameterName"), f.findtext("FaultCode")) for f in pf] == [(url, "9003")]
    assert not [l for l in device_sets(gw, "dev_ManagementServer_URL") if "value=http://a " in l]

    enable_sets = device_sets(gw, "dev_ManagementServer_PeriodicInformEnable")
    assert [l.split("value=")[1].split()[0] for l in enable_sets] == ["1", "1", "1", "1", "0", "0", "0", "0"]
    for a in answers[1:9]:
        assert a.rpc().findtext("Status") == "0"

    ok, reboot, refused = answers[9:12]
    assert ok.rpc().findtext("Status") == "0"
    assert reboot.rpc().findtext("Status") == "1"
    assert fault_code(refused) == "9003"
    assert [f.findtext("FaultCode") for f in refused.rpc().findall(".//SetParameterValuesFault")] == ["9007"]
    keys = [l.split("value=")[1].split()[0] for l in device_sets(gw, "dev_ManagementServer_ParameterKey")]
    # Stored for every request but the two that failed.
    assert "repeated" not in keys and "k2" not in keys
    assert keys[:10] == ["bool-" + s for s in spellings] + ["k0", "k1"]

    for a in answers[12:]:
        assert a.rpc().findtext("Status") == "0"
    assert [l.split("value=")[1].split()[0] for l in device_sets(gw, "dev_ManagementServer_URL")] == [
        "http://SOAP-ENC", "http://soap", "http://soap-enc", "http://soapenc"]


def test_get_parameter_names(gw):
    answers = session(
        gw,
        gpn("", "true"),
        gpn(IGD + "LANDevice.", "true"),
        gpn(IGD + "UDPEchoConfig.", "false"),
        gpn(IGD + "ManagementServer.Password", "false"),
        gpn(IGD + "ManagementServer.URL", "true"),
        gpn(IGD + "DeviceInfo.NoSuch", "false"))
    top, table, partial, full, full_next, unknown = answers
    assert infos(top) == [(IGD, "0")]
    assert top.rpc().find("ParameterList").get(ENC_ARRAY) == "cwmp:ParameterInfoStruct[1]"
    assert infos(table) == [(IGD + "LANDevice.1.", "1")]
    assert infos(partial) == [(IGD + "UDPEchoConfig.", "0"), (IGD + "UDPEchoConfig.Enable", "1"),
                              (IGD + "UDPEchoConfig.UDPPort", "1")]
    assert infos(full) == [(IGD + "ManagementServer.Password", "1")]
    assert fault_code(full_next) == "9003"
    assert fault_code(unknown) == "9005"


def test_notification_attribute_survives_sigterm(gw):
    setkey = WLAN1 + "X_QV_SetKey"
    answers = session(
        gw,
        spa(setkey, "2"),
        spa(IGD + "DeviceInfo.SoftwareVersion", "1"),
        spa(WLAN1 + "SSID", "3"),
        gpa(setkey, WLAN1 + "SSID"))
    done, protected, invalid, got = answers
    assert done.method == "SetParameterAttributesResponse"
    assert fault_code(protected) == "9009"
    assert fault_code(invalid) == "9003"
    structs = got.rpc().find("ParameterList").findall("ParameterAttributeStruct")
    assert [(s.findtext("Name"), s.findtext("Notification"), s.findtext("AccessList/string"))
            for s in structs] == [(setkey, "2", "Subscriber"), (WLAN1 + "SSID", "1", "Subscriber")]

    # The session's agent was stopped with SIGTERM: the store holds it.
    root = ET.fromstring(gw.read("/qvconf/cpe_mib.xml").split("?>", 1)[1])
    lan = root.find("obj[@name='LANDevice']/instance[@id='1']/obj[@name='WLANConfiguration']/instance[@id='1']")
    assert lan.find("param[@name='X_QV_SetKey']").get("noti") == "2"

    # And the next start reports it.
    (again,) = session(gw, gpa(setkey))
    assert again.rpc().findtext(".//Notification") == "2"
