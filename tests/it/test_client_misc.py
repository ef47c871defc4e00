"""Voice parameters by id, the ACS profiles and the OMCI configuration
notice of libpalomet.so against the running agent, from a C program linked
to the built library."""

import pytest

from test_client_api import build_peer, call
from test_localmsg import agent, gw, ipcns, sysv_ipc  # noqa: F401 (fixtures)

MS = "InternetGatewayDevice.ManagementServer."


@pytest.fixture(scope="module")
def misc(tmp_path_factory):
    return build_peer(tmp_path_factory, "client_misc")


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
