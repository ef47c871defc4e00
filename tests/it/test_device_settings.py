"""The simulated device library's side of the agent's own settings, driven
by the scripted ACS: what the ACS provisions reaches the agent (connection
requests, the periodic timer, the value store it starts from), what it reads
back is what the agent uses, table counts follow the tables, the mapped STUN
address reaches the Inform, and a full-scale root identifies itself."""

import os
import re
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import acs as acslib  # noqa: E402
from gateway import AGENT, FULL_SCALE, Gateway  # noqa: E402
from stun_support import CLIENT, Coturn, configure  # noqa: E402
from test_conn_req import MGMT, curl, listening, statuses  # noqa: E402
from test_objects import add, delete  # noqa: E402
from test_param_methods import IGD, gpv, session, spv, values  # noqa: E402
from test_session import set_mib, start_agent  # noqa: E402

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")

MS = IGD + "ManagementServer."
PORT = IGD + "X_ZOL_AGENT.X_ZOL_COM_connect_req_port"
CR_USER, CR_PASSWORD = "prov-user", "prov-Secret-9"


def stored(gw, name):
    """A parameter's value in the root's cpe_mib.xml."""
    m = re.search(r'<param\s+name="%s"[^>]*>([^<]*)</param>' % re.escape(name),
                  gw.read("/qvconf/cpe_mib.xml"))
    return m.group(1) if m else None


def periodic_informs(server):
    return [r for r in server.requests if r.method == "Inform" and "2 PERIODIC" in r.event_codes()]


def test_provisioned_credentials_and_interval_take_effect(gw):
    port = acslib.free_port(MGMT)
    set_mib(gw, "X_ZOL_AGENT", "X_ZOL_COM_connect_req_port", str(port))
    provision = spv([(MS + "ConnectionRequestUsername", "xsd:string", CR_USER),
                     (MS + "ConnectionRequestPassword", "xsd:string", CR_PASSWORD),
                     (MS + "PeriodicInformInterval", "xsd:unsignedInt", "20")], key="prov-1")
    with acslib.ACS(steps=[acslib.inform_response(), acslib.soap(provision, cwmp_id="prov"),
                           acslib.no_content()]) as server:
        agent = start_agent(gw, server.url)
        server.wait_closed(1)
        answer = server.requests[2]
        assert answer.method == "SetParameterValuesResponse", answer.describe()
        provisioned = answer.time
        assert listening(port)

        # The listener checks the new credentials from the next request on.
        assert statuses(curl(port, "--digest", "-u", "acs:example-only")) == ["401", "401"]
        out = curl(port, "--digest", "-u", "%s:%s" % (CR_USER, CR_PASSWORD))
        assert statuses(out) == ["401", "200"], out
        server.wait(lambda: any("6 CONNECTION REQUEST" in r.event_codes()
                                for r in server.requests if r.method == "Inform"),
                    30, "Inform after the connection request")

        # The timer's wait of a day ends; the new interval counts from the set.
        server.wait(lambda: len(periodic_informs(server)) >= 2, 60 - (time.monotonic() - provisioned),
                    "two periodic Informs within 60 s")
        first, second = periodic_informs(server)[:2]
        assert second.time - first.time >= 15

        assert agent.stop() == 0
    # The value store the agent starts from next time holds them too.
    assert (stored(gw, "ConnectionRequestUsername"), stored(gw, "PeriodicInformInterval")) == (
        CR_USER, "20")
    assert stored(gw, "ConnectionRequestPassword") == CR_PASSWORD
    # The device's call log never shows the password.
    assert CR_PASSWORD not in gw.read("/sim/calls.log")
    assert [l.split(" value=")[1] for l in gw.calls()
            if l.startswith("sarnic dev_ManagementServer_ConnectionRequestPassword set ")] == ["*** result=0"]


def test_values_read_back_are_the_ones_the_agent_uses(gw):
    port = acslib.free_port(MGMT)
    set_mib(gw, "X_ZOL_AGENT", "X_ZOL_COM_connect_req_port", str(port))
    set_mib(gw, "ManagementServer", "Username", "cpe-from-store")
    set_mib(gw, "ManagementServer", "PeriodicInformInterval", "3600")
    with acslib.ACS() as server:
        set_mib(gw, "ManagementServer", "URL", server.url)
        # The ACS reads them in the boot session; the listener is on the port.
        server.steps = [acslib.inform_response(),
                        acslib.soap(gpv(MS + "URL", MS + "Username", MS + "PeriodicInformInterval",
                                        MS + "PeriodicInformEnable", PORT), cwmp_id="read"),
                        acslib.no_content()]
        agent = gw.start()
        server.wait_closed(1)
        assert values(server.requests[2]) == [
            (MS + "URL", "xsd:string", server.url),
            (MS + "Username", "xsd:string", "cpe-from-store"),
            (MS + "PeriodicInformInterval", "xsd:unsignedInt", "3600"),
            (MS + "PeriodicInformEnable", "xsd:boolean", "1"),
            (PORT, "xsd:unsignedInt", str(port)),
        ]
        assert listening(port)
        assert agent.stop() == 0


def test_counts_follow_add_and_delete(gw):
    lan = IGD + "LANDevice.1."
    wcd = IGD + "WANDevice.1.WANConnectionDevice."
    counts = (lan + "LANEthernetInterfaceNumberOfEntries", lan + "LANWLANConfigurationNumberOfEntries",
              lan + "Hosts.HostNumberOfEntries", IGD + "WANDevice.1.WANConnectionNumberOfEntries",
              wcd + "1.WANIPConnectionNumberOfEntries")
    answers = session(gw, gpv(*counts),
                      add(lan + "WLANConfiguration."), add(wcd), add(wcd + "1.WANIPConnection."),
                      gpv(*counts),
                      delete(lan + "WLANConfiguration.1."), delete(wcd + "2."),
                      gpv(*counts))
    before, after_add, after_delete = (
        [v[2] for v in values(a)] for a in (answers[0], answers[4], answers[7]))
    assert before == ["4", "2", "2", "2", "1"]
    assert after_add == ["4", "3", "2", "3", "2"]
    assert after_delete == ["4", "2", "2", "2", "2"]


def test_inform_carries_the_address_coturn_mapped(gw, tmp_path):
    udp_address = MS + "UDPConnectionRequestAddress"
    with acslib.ACS() as server:
        turn = Coturn(str(tmp_path), host=server.host)
        try:
            configure(gw, server.url)
            agent = gw.start()
            # No NAT on loopback: the management address and the client's port.
            mapped = "%s:%d" % CLIENT
            server.wait(lambda: any(r.params().get(udp_address) == ("xsd:string", mapped)
                                    for r in server.requests if r.method == "Inform"),
                        30, "Inform carrying the mapped address")
            assert agent.stop() == 0
        finally:
            turn.stop()


def test_full_scale_boot_inform_identifies_the_device():
    with Gateway(mkroot_args=FULL_SCALE) as gw, acslib.ACS() as server:
        agent = start_agent(gw, server.url)
        inform = server.wait_requests(1, timeout=60)[0]
        device_id = {e.tag: e.text for e in inform.rpc().find("DeviceId")}
        assert device_id == {"Manufacturer": "ZOL", "OUI": "00D0D0", "ProductClass": "HG-Test",
                             "SerialNumber": "ZOLA12345678"}
        assert agent.stop() == 0
