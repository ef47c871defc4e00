"""A WAN's life through the running agent: created, changed and deleted by a
C program over libpalomet.so, with the value store it leaves at each step;
its IPv6 settings activating it; the lower layer reporting it active; and the
Inform and connection-request URL the agent advertises."""

import os
import re
import struct
import subprocess
import sys
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

import pytest

from gateway import Gateway
from test_localmsg import (  # noqa: F401  (fixtures)
    exchange, gw, ipcns, record, wait_for, wait_served)
from test_session import set_mib, start_agent
from test_wan import CLI_MODULE, SERVICE_CHANGE, notify, service_change
from test_wan_client import peer  # noqa: F401  (fixture)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import acs as acslib  # noqa: E402

WEB = 4
WCD = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice."
NEW = WCD + "3."
LAN1 = "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.1"
LAN2 = "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.2"
SSID1 = "InternetGatewayDevice.LANDevice.1.WLANConfiguration.1"
SET_WAN_EXTEND_INFO, GET_WAN_INDEX_BY_NAME, GET_ALL_WANSERVICE_MIB = 1103, 1104, 1105

# Routed Internet on VLAN 100 by DHCP, bound to LAN port 1 and SSID 1; then
# the same service static on VLAN 200, bound to LAN port 1 only.
DHCP_100 = "mode=1,type=1,ipmode=0,nat=1,enable=1,ports=1,ssids=1,vlanmode=1,vlan=100,cos=3,v4v6=1"
STATIC_200 = ("mode=1,type=1,ipmode=1,nat=0,enable=1,ports=1,vlanmode=1,vlan=200,cos=5,v4v6=1,"
              "ip=192.0.2.50,mask=255.255.255.0,gw=192.0.2.1,dns1=192.0.2.53,dns2=198.51.100.53")

# What the mirror writes for every routed connection, whatever its kind and
# addressing.
ROUTED_DEFAULTS = {"UPNPControl": "0", "X_QV_QinQEnable": "0", "X_QV_SvlanTpid": "0",
                   "X_QV_SvlanId": "0", "X_QV_SvlanCos": "0", "X_QV_ServiceList": "INTERNET",
                   "ConnectionType": "IP_Routed", "Enable": "1"}


@pytest.fixture
def agent(gw):
    """An agent past its start-up: WAN requests before it are dropped."""
    a = gw.start()
    a.wait_for("TR069 start OK! ")
    wait_served(gw)
    yield a
    a.stop()


def client(gw, peer, *args):
    r = subprocess.run([peer, *[str(a) for a in args]], env=gw.env(), capture_output=True,
                       timeout=60)
    assert r.returncode == 0, r.stderr
    out = r.stdout.decode(errors="replace")
    return int(re.search(r"^rc=(-?\d+)$", out, re.M).group(1))


def stored(gw):
    """The value store as the agent saves it now, as {path: value}: a WAN
    notification from the command line makes it save at once."""
    notify(gw, SERVICE_CHANGE, service_change(CLI_MODULE, "9_SAVE_NOW"))
    root = ET.fromstring(gw.read("/qvconf/cpe_mib.xml").split("?>", 1)[1])
    values = {}

    def walk(el, prefix):
        for c in el:
            if c.tag == "param":
                values[prefix + c.get("name")] = (c.text or "").strip()
            else:
                walk(c, prefix + (c.get("name") if c.tag == "obj" else c.get("id")) + ".")
    walk(root, root.get("name") + ".")
    return values


def under(values, prefix):
    return {k[len(prefix):]: v for k, v in values.items() if k.startswith(prefix)}


def wan_list(gw, req_id):
    """The services of 1105, rebuilt from the data model: (name, record bytes)."""
    reply = exchange(gw, WEB, record(10, block=(GET_ALL_WANSERVICE_MIB, b""), req_id=req_id), 12)
    assert reply["result"] == 0
    data = reply["mtext"][4:4 + 2244]
    recs = [data[4 + 280 * i:4 + 280 * (i + 1)] for i in range(data[0])]
    return {r[1:65].split(b"\0")[0].decode(): r for r in recs}


def test_wan_created_changed_and_deleted(gw, agent, peer):
    before = stored(gw)

    # Created: a new connection device with its connection and link.
    assert client(gw, peer, "add", WEB, DHCP_100) == 0
    values = stored(gw)
    assert under(values, NEW) == {
        "WANIPConnectionNumberOfEntries": "1",
        "X_QV_WANGponLinkConfig.Mode": "2", "X_QV_WANGponLinkConfig.VLANIDMark": "100",
        "X_QV_WANGponLinkConfig.VLANID": "100",
        "X_QV_WANGponLinkConfig.802-1pMark": "3", "X_QV_WANGponLinkConfig.Enable": "1",
        **{"WANIPConnection.1." + k: v for k, v in dict(
            ROUTED_DEFAULTS, X_QV_LanInterface=LAN1 + "," + SSID1, NATEnabled="1",
            AddressingType="DHCP").items()},
    }
    assert values["InternetGatewayDevice.WANDevice.1.WANConnectionNumberOfEntries"] == "3"
    # The platform builds the same service back from the data model.
    rec = wan_list(gw, 61)["INTERNET_R_VID_100"]
    assert (rec[65], rec[66], rec[67], rec[68], rec[71]) == (1, 1, 1, 0, 1)  # mode type nat ipmode enable
    assert (rec[186], rec[187], rec[200], struct.unpack("<H", rec[206:208])[0], rec[208]) == (1, 1, 1, 100, 3)

    # Changed: the same connection device now holds the static service alone.
    assert client(gw, peer, "modify", WEB, DHCP_100 + ",name=INTERNET_R_VID_100", STATIC_200) == 0
    values = stored(gw)
    assert under(values, NEW) == {
        "WANIPConnectionNumberOfEntries": "1",
        "X_QV_WANGponLinkConfig.Mode": "2", "X_QV_WANGponLinkConfig.VLANIDMark": "200",
        "X_QV_WANGponLinkConfig.VLANID": "200",
        "X_QV_WANGponLinkConfig.802-1pMark": "5", "X_QV_WANGponLinkConfig.Enable": "1",
        **{"WANIPConnection.1." + k: v for k, v in dict(
            ROUTED_DEFAULTS, X_QV_LanInterface=LAN1, NATEnabled="0", AddressingType="Static",
            ExternalIPAddress="192.0.2.50", SubnetMask="255.255.255.0", DefaultGateway="192.0.2.1",
            DNSServers="192.0.2.53,198.51.100.53").items()},
    }
    index = exchange(gw, WEB, record(10, block=(GET_WAN_INDEX_BY_NAME, b"INTERNET_R_VID_200".ljust(256, b"\0")),
                                     req_id=62), 12)
    assert struct.unpack("<I", index["mtext"][4:8])[0] == 3
    rec = wan_list(gw, 63)["INTERNET_R_VID_200"]
    assert struct.unpack("<5I", rec[236:256]) == (0xc0000232, 0xffffff00, 0xc0000201, 0xc0000235, 0xc6336435)

    # Deleted: nothing of it is left, in the store nor in the device.
    assert client(gw, peer, "delete", WEB, STATIC_200 + ",name=INTERNET_R_VID_200") == 0
    values = stored(gw)
    assert under(values, NEW) == {}
    assert values == before
    assert gw.read("/sim/device/instances/dev_WANConnectionDevice_inst.1").split() == ["1", "2"]
    assert not [f for d in ("values", "instances") for f in os.listdir(gw.path("/sim/device/" + d))
                if re.match(r"dev_wan.*\.1\.3(\.|$)", f, re.I)]
    # Every step found what it needed on the simulated gateway.
    assert "is not available" not in agent.output()


def test_ppp_wan_is_stored_whole(gw, agent, peer):
    """A PPPoE service's mirrored fields all land in the store, and the
    platform builds the service back from them."""
    assert client(gw, peer, "add", WEB,
                  "mode=1,type=1,ipmode=2,nat=1,enable=1,ports=3,vlanmode=3,vlan=300,cos=2,v4v6=1,"
                  "user=pppuser2,pass=example-only,service=isp,proxy=1,auth=1,trigger=0,idle=300") == 0
    assert under(stored(gw), NEW) == {
        "WANPPPConnectionNumberOfEntries": "1",
        "X_QV_WANGponLinkConfig.Mode": "1", "X_QV_WANGponLinkConfig.VLANIDMark": "300",
        "X_QV_WANGponLinkConfig.VLANID": "300", "X_QV_WANGponLinkConfig.802-1pMark": "2",
        "X_QV_WANGponLinkConfig.Enable": "1",
        **{"WANPPPConnection.1." + k: v for k, v in dict(
            ROUTED_DEFAULTS, X_QV_LanInterface=LAN1 + "," + LAN2, NATEnabled="1",
            Username="pppuser2", Password="example-only", PPPoEServiceName="isp", PPPoEProxy="1",
            PPPAuthenticationProtocol="CHAP", ConnectionTrigger="OnDemand",
            IdleDisconnectTime="300").items()},
    }
    rec = wan_list(gw, 64)["INTERNET_R_VID_300"]
    assert (rec[65], rec[66], rec[67], rec[68], rec[71], rec[80]) == (1, 1, 1, 2, 1, 1)
    assert rec[81:90] == b"pppuser2\0" and rec[145:149] == b"isp\0"
    assert (rec[172], rec[173], rec[175], rec[176]) == (1, 44, 1, 0)  # idle 300, CHAP, OnDemand
    assert (rec[186], rec[200], struct.unpack("<H", rec[206:208])[0], rec[208]) == (3, 3, 300, 2)
    assert struct.unpack("<3I", rec[268:280]) == (0, 300, 0)  # trigger, idle time, multicast VLAN


def slot_wan(gw, slot):
    rule = gw.read("/sim/wan/portmap", "rb")[160 * slot:160 * (slot + 1)]
    used, = struct.unpack("<i", rule[:4])
    return rule[28:92].split(b"\0")[0].decode() if used else None


def test_port_mappings_follow_a_changed_wan(gw, agent, peer):
    assert client(gw, peer, "add", WEB, DHCP_100) == 0
    assert client(gw, peer, "portmap", WEB, 0, "INTERNET_R_VID_100") == 0
    assert stored(gw)[NEW + "WANIPConnection.1.PortMappingNumberOfEntries"] == "1"

    # Changed under the same name: its rule is entered again on the new connection.
    assert client(gw, peer, "modify", WEB, DHCP_100 + ",name=INTERNET_R_VID_100",
                  DHCP_100.replace("cos=3", "cos=4")) == 0
    assert "plat sync_all_portmapping_by_wanname new=INTERNET_R_VID_100 old=INTERNET_R_VID_100 rules=1 -> 0" \
        in gw.calls()
    assert slot_wan(gw, 0) == "INTERNET_R_VID_100"
    assert stored(gw)[NEW + "WANIPConnection.1.PortMappingNumberOfEntries"] == "1"
    assert gw.read("/sim/device/instances/dev_WANIPConnection_PortMapping_inst.1.3.1").split() == ["1"]

    # Renamed: the old name's rule goes, from the WAN manager and the data model.
    assert client(gw, peer, "modify", WEB, DHCP_100 + ",name=INTERNET_R_VID_100", STATIC_200) == 0
    assert "plat del_all_portmapping_by_wanname name=INTERNET_R_VID_100 rules=1 -> 0" in gw.calls()
    assert slot_wan(gw, 0) is None
    assert stored(gw)[NEW + "WANIPConnection.1.PortMappingNumberOfEntries"] == "0"
    assert gw.read("/sim/device/instances/dev_WANIPConnection_PortMapping_inst.1.3.1").split() == []


def extension(name, mode):
    """A WAN_EXTEND_INFO: DHCPv6 address and a delegated prefix."""
    info = bytearray(1724)
    info[0:64] = name.encode().ljust(64, b"\0")
    info[64:68] = struct.pack("<i", mode)
    info[153:186] = b"DHCPv6".ljust(33, b"\0")
    info[426:459] = b"PrefixDelegation".ljust(33, b"\0")
    return bytes(info)


def test_ipv6_settings_activate_the_wan(gw, agent, peer):
    assert client(gw, peer, "add", WEB, DHCP_100) == 0
    gw.write("/sim/wan/change_records", "2 pending\n3 pending\n")
    gw.clear_calls()

    # IPv4 only: the settings are written, the WAN is left as it is.
    reply = exchange(gw, WEB, record(9, block=(SET_WAN_EXTEND_INFO, extension("INTERNET_R_VID_100", 1)),
                                     req_id=71), 12)
    assert reply["result"] == 0
    assert gw.read("/sim/device/values/dev_WANIPConnection_X_IPv6IPAddressOrigin.1.3.1") == "DHCPv6"
    assert not [c for c in gw.calls() if "activeWan" in c or "clearWanConnChangeRecord" in c]

    # Both versions: the pending change of its connection device is cleared and the WAN brought up.
    reply = exchange(gw, WEB, record(9, block=(SET_WAN_EXTEND_INFO, extension("INTERNET_R_VID_100", 3)),
                                     req_id=72), 12)
    assert reply["result"] == 0
    assert gw.read("/sim/device/values/dev_WANIPConnection_X_IPMode.1.3.1") == "3"
    assert [c for c in gw.calls() if c.startswith("plat ")] == [
        "plat clearWanConnChangeRecord wcd=3 -> 0", "plat activeWan locate=1,3,1,0 -> 0"]
    assert gw.read("/sim/wan/change_records") == "2 pending\n"
    assert gw.read("/sim/wan/active") == "1.3.1 up\n"


def test_lower_layer_reports_a_multicast_wan_active(gw, agent, peer):
    assert client(gw, peer, "add", WEB,
                  "mode=3,type=1,ipmode=0,enable=1,ports=2,vlanmode=1,vlan=45,v4v6=1,mcvlan=46") == 0
    gw.clear_calls()
    assert client(gw, peer, "active", "MULTICAST_R_VID_45") == 0
    # A notification gets no answer; the multicast VLAN is applied and the
    # time synchronisation restarted on the new WAN.
    wait_for(lambda: "sarnic dev_Time_Enable set locate=- value=1 result=0" in gw.calls(),
             what="the time synchronisation restarted")
    assert "plat setWanMulticastVlanData name=MULTICAST_R_VID_45 vlan=46 locate=1,3,1,0 -> 0" in gw.calls()
    assert gw.read("/sim/wan/multicast_vlan") == "MULTICAST_R_VID_45 46\n"
    assert "failed" not in " ".join(l for l in agent.output().splitlines()
                                    if "setWanMulticastVlanData" in l or "prepareWanService" in l)


def stored_setting(g, name):
    return re.search(r'name="%s"[^>]*>([^<]*)<' % re.escape(name), g.read("/qvconf/cpe_mib.xml")).group(1)


def test_inform_parameters_and_the_listeners_url():
    g = Gateway()
    server = acslib.ACS().start()
    try:
        # A new root's ACS is not the agent's own listener.
        assert urllib.parse.urlsplit(stored_setting(g, "URL")).port != \
            int(stored_setting(g, "X_ZOL_COM_connect_req_port"))

        set_mib(g, "X_ZOL_AGENT", "X_ZOL_COM_connect_req_port", "17547")
        start_agent(g, server.url)
        inform = server.wait_closed(1).requests[0]
        params = inform.params()
        assert list(params) == [
            "InternetGatewayDevice.DeviceSummary",
            "InternetGatewayDevice.DeviceInfo.SpecVersion",
            "InternetGatewayDevice.DeviceInfo.HardwareVersion",
            "InternetGatewayDevice.DeviceInfo.SoftwareVersion",
            "InternetGatewayDevice.DeviceInfo.ProvisioningCode",
            "InternetGatewayDevice.ManagementServer.ConnectionRequestURL",
            "InternetGatewayDevice.ManagementServer.ParameterKey",
            WCD + "1.WANIPConnection.1.ExternalIPAddress",
            WCD + "1.WANIPConnection.1.MACAddress",
            WCD + "2.WANPPPConnection.1.Username",
        ]
        assert params["InternetGatewayDevice.DeviceInfo.SpecVersion"] == ("xsd:string", "1.0")
        assert params[WCD + "1.WANIPConnection.1.MACAddress"] == ("xsd:string", "00:0a:c2:00:00:02")

        # The URL names the listener: the management address, the configured port.
        url = params["InternetGatewayDevice.ManagementServer.ConnectionRequestURL"][1]
        assert url == "http://127.0.0.2:17547/tr069"
        with pytest.raises(urllib.error.HTTPError) as answer:
            urllib.request.urlopen(url, timeout=10)
        assert answer.value.code == 401
        assert answer.value.headers["WWW-Authenticate"].startswith('Digest realm="DigAuth"')
    finally:
        server.stop()
        g.close()
