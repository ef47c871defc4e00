"""Voice parameters by id, the ACS profiles and the OMCI configuration
notice of libpalomet.so against the running agent, from a C program linked
to the built library."""

import os
import re
import subprocess

import pytest

from gateway import SOURCE_DIR
from test_localmsg import (LIBPALOMET, agent, gw, ipcns,  # noqa: F401 (fixtures)
                           sysv_ipc)

PEER_SOURCE = os.path.join(SOURCE_DIR, "tests", "peers", "client_misc.c")
MS = "InternetGatewayDevice.ManagementServer."


@pytest.fixture(scope="module")
def misc(tmp_path_factory):
    exe = os.path.join(str(tmp_path_factory.mktemp("misc")), "client_misc")
    lib_dir = os.path.dirname(LIBPALOMET)
    subprocess.run(["cc", "-std=c11", "-Wall", "-Werror", "-o", exe, PEER_SOURCE,
                    "-I", os.path.join(SOURCE_DIR, "agent"), "-L", lib_dir, "-lpalomet",
                    "-Wl,-rpath," + lib_dir], check=True, capture_output=True, text=True)
    return exe


def call(gw, exe, *args, timeout=40):
    r = subprocess.run([exe, *[str(a) for a in args]], env=gw.env(), capture_output=True,
                       text=True, timeout=timeout)
    assert r.returncode == 0, r.stderr
    rc = int(re.search(r"^rc=(-?\d+)$", r.stdout, re.M).group(1))
    values = dict((int(m.group(1)), m.group(2)) for m in re.finditer(r"^(\d+)=(.*)$", r.stdout, re.M))
    return rc, [values[i] for i in sorted(values)], r


def test_acs_profile_switch(gw, agent, misc):
    gw.write("/qvconf/tr069_acs_profile.conf",
             "1.URL=http://127.0.0.9:7547/service/cwmp\n1.Username=prov1\n1.Password=prov1pw\n",
             mode=0o600)
    rc, _, out = call(gw, misc, "profile", 4, 1, 1)
    assert rc == 0, out.stdout
    assert "prov1pw" not in out.stdout
    assert call(gw, misc, "value", 4, 0, MS + "URL")[:2] == (0, ["http://127.0.0.9:7547/service/cwmp"])
    assert call(gw, misc, "value", 4, 0, MS + "Username")[:2] == (0, ["prov1"])
    assert call(gw, misc, "value", 4, 0, MS + "PeriodicInformInterval")[:2] == (0, ["120"])
    assert call(gw, misc, "profile", 4, 0, 0)[:2] == (0, ["1"])
    assert call(gw, misc, "profile", 4, 1, 0)[0] == 0
    assert call(gw, misc, "profile", 4, 0, 1)[:2] == (0, ["0"])
    assert call(gw, misc, "profile", 4, 1, 2)[0] == -1


def test_voice_ids_reach_the_agent_as_paths(gw, agent, misc):
    # The simulated model has no voice service: the agent answers the path
    # it was sent with its not-found code.
    rc, values, _ = call(gw, misc, "ids", 4, 0, 174)
    assert rc == -1
    assert values == ["1007", "1007"]
    assert call(gw, misc, "ids", 4, 0, 155)[0] == 1016


def test_omci_configuration_notice(gw, agent, misc):
    assert call(gw, misc, "notify", 20)[0] == 0
    assert call(gw, misc, "notify", 1)[0] == 1011
