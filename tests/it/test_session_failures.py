"""Sessions against a misbehaving ACS (tests/peers/acs.py): an Inform that is
refused or answered with bytes that are not HTTP, an ACS that closes the
connection early, HoldRequests in both of its spellings, and a session that
goes on after its TransferComplete was answered."""

import os
import re
import struct
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import acs as acslib  # noqa: E402
from test_session import (FIRST_ADDRESS, acs, hgstatus, start_agent,  # noqa: E402,F401 (fixtures)
                          transfer_record)

BOOT_EVENTS = [FIRST_ADDRESS, "1 BOOT"]
VERSION = "InternetGatewayDevice.DeviceInfo.SoftwareVersion"


def retry_intervals(agent):
    return [int(v) for v in re.findall(r"generate retry interval=(\d+)", agent.output())]


def pending_transfer(gw):
    gw.write("/qvconf/dl.conf", struct.pack("=i", 1) + transfer_record("k", 0, "", 100, 200),
             mode=0o600)


def methods(conn):
    return [r.method for r in conn.requests]


@pytest.mark.parametrize("answer", [
    acslib.fault(8002, "Internal error", status=500),
    acslib.fault(8002, "Internal error"),
    acslib.not_http(),
], ids=["fault in a 500", "fault in a 200", "not HTTP"])
def test_an_inform_without_its_response_is_retried_with_its_events(gw, acs, answer):
    server = acs(steps=[answer]).start()
    agent = start_agent(gw, server.url)
    first = server.wait_closed(1)
    # The agent gives the session up at once: no empty POST follows.
    assert methods(first) == ["Inform"]
    assert first.closed_by == "cpe"
    assert first.requests[0].event_codes() == BOOT_EVENTS

    second = server.wait_closed(2, timeout=20)
    [interval] = retry_intervals(agent)
    assert 3 <= interval <= 9
    assert interval - 0.5 <= second.opened - first.closed <= interval + 1.5
    inform = second.requests[0]
    assert inform.event_codes() == BOOT_EVENTS
    assert inform.retry_count() == 1
    assert methods(second) == ["Inform", ""]
    assert hgstatus(gw)["informstatus"] == "10"


@pytest.mark.parametrize("step,kept", [
    (acslib.inform_response(then_close=True), []),
    (acslib.inform_response(cut=0.5), BOOT_EVENTS),
], ids=["closed after the InformResponse", "closed halfway through it"])
def test_a_connection_the_acs_closes_ends_the_session_and_the_next_runs(gw, acs, step, kept):
    server = acs(steps=[step]).start()
    agent = start_agent(gw, server.url)
    first = server.wait_closed(1)
    assert first.closed_by == "acs"

    second = server.wait_closed(2, timeout=20)
    assert len(retry_intervals(agent)) == 1
    inform = second.requests[0]
    # Events the InformResponse took are gone; those it never delivered stay.
    assert inform.event_codes() == kept
    assert inform.retry_count() == 1
    assert methods(second) == ["Inform", ""]
    assert second.closed_by == "cpe"
    assert hgstatus(gw)["informstatus"] == "10"
    out = agent.output()
    assert out.count("Need to retry") == 1
    assert "Can't get empty buffer" not in out
    assert "get qbuf from empty_qbuf_head failure" not in out


@pytest.mark.parametrize("hold,held", [("true", True), ("1", True), ("false", False), ("0", False)])
def test_hold_requests_is_read_as_a_boolean(gw, acs, hold, held):
    pending_transfer(gw)
    server = acs(steps=[acslib.inform_response(hold=hold)]).start()
    start_agent(gw, server.url)
    conn = server.wait_closed(1)
    assert b"<cwmp:HoldRequests SOAP-ENV:mustUnderstand=\"1\">%s<" % hold.encode() in conn.raw_out
    if held:
        assert methods(conn) == ["Inform", ""]
    else:
        assert methods(conn) == ["Inform", "TransferComplete", ""]


def test_session_goes_on_after_the_transfer_complete_response(gw, acs):
    pending_transfer(gw)
    server = acs(steps=[
        acslib.inform_response(hold="true"),             # the TransferComplete waits
        acslib.get_parameter_values(VERSION, hold="false"),
        acslib.no_content(),                             # now it may go
        acslib.transfer_complete_response(),
        acslib.get_parameter_values(VERSION),            # the ACS has more to ask
        acslib.no_content(),
    ]).start()
    start_agent(gw, server.url)
    conn = server.wait_closed(1)
    # One request at a time, each after the ACS answered the one before.
    assert methods(conn) == ["Inform", "", "GetParameterValuesResponse", "TransferComplete", "",
                             "GetParameterValuesResponse"]
    assert conn.closed_by == "cpe"
    assert conn.requests[-1].rpc().findtext(".//Value") == "V1.0.3"
    assert os.path.getsize(gw.path("/qvconf/dl.conf")) == 0
