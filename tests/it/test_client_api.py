"""The named calls of libpalomet.so against the running agent: a C program
linked to the built library, checked with the agent's files and, for the
shared memory, with python3-sysv-ipc."""

import os
import re
import struct
import subprocess

import pytest

from client_build import compile_client
from gateway import SOURCE_DIR
from test_localmsg import (agent, gw, ipcns, key, sysv_ipc,  # noqa: F401 (fixtures)
                           wait_served)

MS = "InternetGatewayDevice.ManagementServer."
UNKNOWN = MS + "NoSuchThing"
CR_PATH = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_path"


def build_peer(tmp_path_factory, name):
    """Compiles tests/peers/<name>.c against the built libpalomet.so."""
    return compile_client(os.path.join(SOURCE_DIR, "tests", "peers", name + ".c"),
                          os.path.join(str(tmp_path_factory.mktemp(name)), name))


@pytest.fixture(scope="module")
def api(tmp_path_factory):
    return build_peer(tmp_path_factory, "client_api")


def call(gw, exe, *args, timeout=40):
    r = subprocess.run([exe, *[str(a) for a in args]], env=gw.env(), capture_output=True,
                       text=True, timeout=timeout)
    assert r.returncode == 0, r.stderr
    rc = int(re.search(r"^rc=(-?\d+)$", r.stdout, re.M).group(1))
    values = dict((int(m.group(1)), m.group(2)) for m in re.finditer(r"^(\d+)=(.*)$", r.stdout, re.M))
    return rc, [values[i] for i in sorted(values)], r


def test_acs_settings_round_trip(gw, agent, api):
    # Option 43 hands the credentials inside the URL; they are split off.
    rc, _, out = call(gw, api, "acs", 32, "http://cpe1:pw1@127.0.0.1:7547/acs", "-", "-", "-", "-", "1", "90")
    assert rc == 0
    assert "pw1" not in out.stdout
    # The passwords cannot be read back: their entries carry the code, and
    # the whole read reports the failure.
    rc, values, out = call(gw, api, "showacs", 4)
    assert rc == -1, out.stdout
    assert values[:3] == ["http://127.0.0.1:7547/acs", "cpe1", "1014"]
    assert values[4:] == ["1014", "1", "90"]
    # A web call with an empty credential sends nothing.
    rc, _, _ = call(gw, api, "acs", 4, "http://x", "u", "p", "cu", "", "1", "90")
    assert rc == -1
    assert call(gw, api, "showacs", 4)[1][0] == "http://127.0.0.1:7547/acs"


def test_single_value_and_private_settings(gw, agent, api):
    assert call(gw, api, "one", 0, 4, UNKNOWN)[:2] == (-1, ["1007"])
    assert call(gw, api, "one", 1, 4, MS + "ConnectionRequestUsername", "dave")[:2] == (0, ["dave"])
    assert call(gw, api, "one", 0, 20, MS + "ConnectionRequestUsername")[:2] == (0, ["dave"])
    assert call(gw, api, "one", 2, 4, UNKNOWN)[0] == -1

    assert call(gw, api, "crset", 4, "/cr", "0")[0] == -1
    assert call(gw, api, "crset", 4, "/cr", "7548")[0] == 0
    assert call(gw, api, "crshow", 4)[:2] == (0, ["/cr", "7548"])
    rc, values, _ = call(gw, api, "status", 4)
    assert rc == 0 and all(re.fullmatch(r"-?\d+", v) for v in values)


def test_manual_inform_without_management_address(gw, api):
    gw.set_conf(wan__ip="0.0.0.0")
    a = gw.start()
    wait_served(gw)
    assert call(gw, api, "inform", 4)[:2] == (5, ["0"])
    assert a.stop() == 0


def test_management_channel_file_and_notification(gw, agent, api):
    assert call(gw, api, "channel", 1, 1, 2, "nas0_1")[0] == 0
    assert gw.read("/qvconf/tr069channelconfig") == "1 2 nas0_1"
    assert call(gw, api, "channel", 1, 9, 2, "nas0_1")[0] == -1
    # The agent takes the notification and keeps serving.
    assert call(gw, api, "one", 0, 4, MS + "URL")[0] == 0


def test_shared_memory_segments(gw, api):
    """No agent needed: the OMCI daemon's segment as an independent reader
    sees it, and the published state that nobody created yet."""
    assert call(gw, api, "appcase")[:2] == (-1, ["-1"])
    assert call(gw, api, "omci", 2)[0] == 0
    shm = sysv_ipc.SharedMemory(key(gw, 20130914))
    assert shm.size == 212
    data = shm.read(212)
    assert struct.unpack("=i", data[:4])[0] == 2 and data[4:] == bytes(208)
    shm.detach()


def test_rpc_method_list_needs_no_agent(api, tmp_path):
    r = subprocess.run([api, "rpc"], capture_output=True, text=True, timeout=10)
    assert r.stdout.strip() == "rc=0"
    assert r.stderr.split("\n")[-1] == "ScheduleInform"
    assert len(re.split(r"\t\t|\n", r.stderr)) == 13
