"""WAN-change notifications through the running agent's message queues:
what reaches the platform, when the value store is saved, and the table
dump."""

import struct
import time

import pytest

from test_localmsg import (  # noqa: F401  (fixtures)
    REQ_ID, agent, exchange, gw, ipcns, queue, record, wait_for)

SERVICE_CHANGE, DUMP_MAP, IPV6_ENABLE = 1000, 1001, 1004
AGENT_MODULE, CLI_MODULE = 4, 3


def service_change(module, name):
    new = (bytes([1]) + name.encode()).ljust(264, b"\0")
    return struct.pack("=Bb2x", module, 0) + bytes(264) + new


def notify(gw, block_type, data):
    queue(gw, REQ_ID).send(record(7, block=(block_type, data)), True, 28)
    # Notifications are never answered; a request behind one is served after it.
    assert exchange(gw, 4, record(0, 24, req_id=9), 12)["req_id"] == 9


def test_ipv6_switch_of_an_unknown_wan_reaches_the_platform(gw, agent):
    gw.clear_calls()
    notify(gw, IPV6_ENABLE, b"9_INTERNET_R_10".ljust(64, b"\0") + struct.pack("<I", 1))
    wait_for(lambda: "plat setIpv6Info2CfgFile name=9_INTERNET_R_10 enable=1 path= -> 0"
             in gw.calls(), what="the IPv6 switch")


def test_service_changes_save_the_store_unless_they_are_the_agents_own(gw, agent):
    before = gw.read("/qvconf/cpe_mib.xml")
    gw.write("/qvconf/cpe_mib.xml", before.replace("</", "<!-- marker --></", 1), mode=0o600)
    notify(gw, SERVICE_CHANGE, service_change(AGENT_MODULE, "1_INTERNET_R_10"))
    assert "marker" in gw.read("/qvconf/cpe_mib.xml")
    notify(gw, SERVICE_CHANGE, service_change(CLI_MODULE, "1_INTERNET_R_10"))
    assert "marker" not in gw.read("/qvconf/cpe_mib.xml")


def test_dump_of_the_table(gw, agent):
    notify(gw, DUMP_MAP, b"")
    assert agent.stop() == 0
    assert "begin dumpWanName2InstancePathTable   ...." in agent.stdout()
