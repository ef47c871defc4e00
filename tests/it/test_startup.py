"""The agent's start-up and shutdown, run as the real process in gateway
roots: single instance, stop and crash signals, daemonising, the start-up
failures, the boot file, management disabled, and the editions."""

import ctypes
import os
import signal
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gateway import AGENT, IPC_NAMESPACE, Gateway  # noqa: E402

LOCK = "/qvconf/tr069.lock"
STARTED = "TR069 start OK! "
READY = "Invoke init_CRS() success"

pytestmark = pytest.mark.skipif(not os.path.exists(AGENT), reason="agent not built")


def lock_is_free(gw):
    """Whether util-linux flock could take the agent's lock right now."""
    r = subprocess.run(["flock", "-n", "-E", "7", gw.path(LOCK), "true"],
                       capture_output=True, timeout=10)
    return r.returncode == 0


def test_second_instance_is_refused(gw):
    first = gw.start()
    first.wait_for(READY)
    second = gw.start()
    assert second.wait() == 255
    assert "Fatal error:   can't  get   agent lock  " in second.stdout()
    assert first.running()
    assert gw.exists(LOCK) and not lock_is_free(gw)
    assert first.stop() == 0


def test_lock_held_by_another_process(gw):
    os.makedirs(os.path.dirname(gw.path(LOCK)), exist_ok=True)
    # flock holds the lock for its child: both go together as one group.
    holder = subprocess.Popen(["flock", gw.path(LOCK), "sleep", "60"], start_new_session=True)
    try:
        deadline = time.monotonic() + 10
        while lock_is_free(gw) and time.monotonic() < deadline:
            time.sleep(0.05)
        agent = gw.start()
        assert agent.wait() == 255
        assert "Fatal error:   can't  get   agent lock  " in agent.stdout()
        assert holder.poll() is None
    finally:
        os.killpg(holder.pid, signal.SIGKILL)
        holder.wait()


def test_sigterm_saves_releases_and_exits_0(gw):
    # A serial number that differs from the stored one leaves the store
    # changed; the save thread's first pass is 30 s away.
    gw.device_value("dev_SerialNumber", "ZOLB99999999")
    agent = gw.start()
    agent.wait_for(STARTED)
    assert "ZOLB99999999" not in gw.read("/qvconf/cpe_mib.xml")
    agent.signal(signal.SIGUSR1)  # wakes the periodic inform, nothing else
    time.sleep(0.2)
    assert agent.running()
    assert agent.stop() == 0
    out = agent.output()
    for text in ("TR069 Receive SIGTERM, or SIGKILL or SIGINT to save cpe_mib and exit \n",
                 "before exit , save mib mark=1 \n",
                 " save result=0\n",
                 "release file lock OK!\n",
                 "fileLock = rm -f " + gw.path(LOCK) + "\n"):
        assert text in out
    assert "ZOLB99999999" in gw.read("/qvconf/cpe_mib.xml")
    assert not gw.exists(LOCK)
    # A new start finds the lock free.
    again = gw.start()
    again.wait_for(READY)
    assert again.stop() == 0


def test_sigint_stops_like_sigterm(gw):
    agent = gw.start()
    agent.wait_for(STARTED)
    agent.signal(signal.SIGINT)
    assert agent.wait() == 0
    assert "release file lock OK!\n" in agent.output()
    assert not gw.exists(LOCK)


def test_sigsegv_dumps_and_exits_255(gw):
    agent = gw.start()
    agent.wait_for(STARTED)
    agent.signal(signal.SIGSEGV)
    assert agent.wait() == 255
    out = agent.output()
    begin = out.find("##################### FATAL: deal with TR069 DUMP #####################\n")
    end = out.find("##################### FATAL: deal with TR069 DUMP  end #####################\n")
    # The session loop may be inside a device call when the signal lands;
    # the dump then names that call instead of saying it is clear.
    record = out.find(" call_dev_func  clear  \n", begin)
    if record < 0:
        record = out.find(" func_name =", begin)
    assert 0 <= begin < record < end
    assert "release file lock OK!\n" in out
    assert not gw.exists(LOCK)


def find_daemon(root):
    """Pid of the agent process whose AGENT_ROOT is root."""
    want = ("AGENT_ROOT=" + root).encode() + b"\0"
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) != os.path.realpath(AGENT):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if want in f.read():
                    return int(entry)
        except OSError:
            continue
    return None


def test_daemon_detaches(gw):
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_child_subreaper = 36
    # The daemon is our grandchild: become its reaper to learn its status.
    libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0)
    pid = None
    try:
        t0 = time.monotonic()
        # A log large enough that start-up does not rotate the line we wait for.
        command = [*IPC_NAMESPACE, AGENT, "-F", gw.path("/qvconf/"), "-D", "1", "-M", "1", "-S", "256"]
        launcher = subprocess.run(command, cwd="/", env=gw.env(), capture_output=True, timeout=20)
        assert launcher.returncode == 0
        assert time.monotonic() - t0 < 2
        assert b"Begin  start  tr069 ......" in launcher.stdout
        pid = find_daemon(gw.root)
        assert pid is not None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if gw.exists("/var/cpe.log") and READY in gw.read("/var/cpe.log"):
                break
            time.sleep(0.05)
        assert READY in gw.read("/var/cpe.log")
        assert os.readlink("/proc/%d/cwd" % pid) == gw.path("/qvrom/qvconf/tr069/bin")
        for fd in (0, 1, 2):
            assert os.readlink("/proc/%d/fd/%d" % (pid, fd)) == "/dev/null"
        fds = os.listdir("/proc/%d/fd" % pid)
        targets = [os.readlink("/proc/%d/fd/%s" % (pid, fd)) for fd in fds]
        assert targets.count("/dev/null") == 3
        assert gw.path(LOCK) in targets
        assert os.getsid(pid) != os.getsid(0)
        assert not lock_is_free(gw)

        os.kill(pid, signal.SIGTERM)
        _, status = os.waitpid(pid, 0)
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
        pid = None
        assert not gw.exists(LOCK)
    finally:
        if pid is None:
            pid = find_daemon(gw.root)  # a daemon that started after all
        if pid is not None:
            os.kill(pid, signal.SIGKILL)
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass
        libc.prctl(pr_set_child_subreaper, 0, 0, 0, 0)


BOOT = "/qvconf/cpepatch/boot_version_control"


def installed_boot(gw, content):
    device_type = gw.conf()["device_type"]
    custom = gw.conf()["custom"]
    gw.write("/qvrom/qvconf/tr069/qvconf/%s/%s/boot_version_control" % (device_type, custom),
             content)


@pytest.mark.parametrize("case", [
    "missing option argument", "configuration directory without slash",
    "relative configuration directory", "unknown hardware word", "unknown edition",
    "application case 0", "application case 6"])
def test_start_up_refusals(gw, case):
    args = ("-F", gw.path("/qvconf/"), "-D", "0", "-M", "0")
    text = None
    if case == "missing option argument":
        args = ("-F", gw.path("/qvconf/"), "-D")
        text = "Option requires a argument"
    elif case == "configuration directory without slash":
        args = ("-F", gw.path("/qvconf"), "-D", "0", "-M", "0")
        text = "Initialize global variables failed\n"
    elif case == "relative configuration directory":
        args = ("-F", "qvconf/", "-D", "0", "-M", "0")
        text = "Initialize global variables failed\n"
    elif case == "unknown hardware word":
        gw.set_conf(hwcfg=9)
        text = "agent version control failed! exit....\n"
    elif case == "unknown edition":
        installed_boot(gw, "ISP_NAME=NOBODY\nISP_MINOR_NAME=X_GENERAL\nISP_USER=X_QV\n"
                           "APP_CASE=1\nDEVICETYPE=HGU\n")
        text = "ISP_NAME is illegal! ISP_NAME = NOBODY\n"
    else:
        n = case.split()[-1]
        installed_boot(gw, "ISP_NAME=X_QV\nISP_MINOR_NAME=X_GENERAL\nISP_USER=X_QV\n"
                           "APP_CASE=%s\nDEVICETYPE=HGU\n" % n)
        text = "in china can't support this application case = %s and exit!\n" % n
    agent = gw.start(*args)
    assert agent.wait() == 255
    assert text in agent.output()
    if case == "unknown edition":
        assert "agent version control failed! exit....\n" in agent.output()


def test_boot_file_installed_once(gw):
    mount_rw = "bin mount -o rw,remount " + gw.path("/qvrom")
    mount_ro = "bin mount -o ro,remount " + gw.path("/qvrom")
    agent = gw.start()
    agent.wait_for(READY)
    assert agent.stop() == 0
    calls = gw.calls()
    assert calls.index(mount_rw) < calls.index(mount_ro)
    device_type, custom = gw.conf()["device_type"], gw.conf()["custom"]
    source = gw.read("/qvrom/qvconf/tr069/qvconf/%s/%s/boot_version_control" % (device_type, custom))
    assert gw.read(BOOT) == source
    assert gw.read("/qvrom/qvconf/boot_version_control") == source

    gw.clear_calls()
    again = gw.start()
    again.wait_for(READY)
    assert again.stop() == 0
    assert not [c for c in gw.calls() if c.startswith("bin mount")]
    assert " boot_version_control is OK !\n" in again.output()


def test_management_disabled_rejects_the_port(gw):
    gw.device_value("dev_X_ZOL_AGENT_Tr069Enable", "disable")
    agent = gw.start()
    agent.wait_for(STARTED)
    agent.wait_for("MAX_WIFI_NUM")
    assert agent.stop() == 0
    calls = gw.calls()
    firewall = calls.index("plat gl3_firewall_set_tr069_rule port=7547 -> 0")
    iptables = calls.index(
        "bin iptables -I INPUT -p tcp --dport 7547 -j REJECT --reject-with tcp-reset")
    assert firewall < iptables
    # No restore, and voice only after the listener and the address.
    assert "plat init_portmapping_info -> 0" not in calls
    voice = [i for i, c in enumerate(calls) if c.startswith("plat RegisterRefreshVoiceCfgFunc")]
    address = [i for i, c in enumerate(calls) if c.startswith("plat GetTr069WanInfo")]
    assert voice and address and address[0] < voice[0]
    assert "plat Tr104PrivateProtocolEnable op=1 value=1 -> 0" in calls
    assert "tr069enable_flag = 0\n" in agent.output()


def test_management_enabled_keeps_the_port_open(gw):
    agent = gw.start()
    agent.wait_for(STARTED)
    assert agent.stop() == 0
    calls = gw.calls()
    assert not [c for c in calls if c.startswith("bin iptables")]
    assert "plat init_portmapping_info -> 0" in calls


EDITIONS = [
    # edition, (U_ISP_NAME, U_ISP_MINOR_NAME), configured and final application case
    ("generic", 1, 1),
    ("x_dw_jiangsu", 1, 6),
    ("x_py_liaoning", 2, 2),
    ("ph_tansy", 3, 1),
    ("bz_dunmorian", 5, 1),
]


def test_editions_start_on_both_boards():
    gateways = []
    try:
        for edition, configured, final in EDITIONS:
            for board in ("voice-wifi", "plain"):
                g = Gateway(edition=edition, board=board)
                gateways.append((g, edition, board, configured, final, g.start()))
        for g, edition, board, configured, final, agent in gateways:
            agent.wait_for(STARTED)
            agent.wait_for("MAX_WIFI_NUM")
            assert agent.stop() == 0, (edition, board)
            out, calls = agent.output(), g.calls()
            assert " ################### app_case in config file is %d\n" % configured in out
            assert " ################### final app_case is %d\n" % final in out
            voice = any(c.startswith("plat RegisterRefreshVoiceCfgFunc") for c in calls)
            assert voice == (board == "voice-wifi"), (edition, board)
            if edition == "ph_tansy":
                assert any(c.startswith("plat decrypt_file") for c in calls)
            if edition == "x_dw_jiangsu":
                assert g.exists("/qvconf/serialnumber")
            if edition == "bz_dunmorian":
                assert any(c.startswith("plat sysGetSoftVersion") for c in calls)
    finally:
        for g, *_ in gateways:
            g.close()
