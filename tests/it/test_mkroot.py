"""The gateway-root tool and the stand-in tools of the simulated gateway."""

import os
import shlex
import shutil
import stat
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET

import pytest

SOURCE_DIR = os.environ.get("SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("BUILD_DIR", "")
MKROOT = os.path.join(SOURCE_DIR, "tools", "mkroot")
SIM_BIN = os.path.join(SOURCE_DIR, "sim", "bin")

PARAM = """<?xml version="1.0" encoding="UTF-8"?>
<TR069>
  <devlib>
    <lib name="/qvrom/lib/sub/libsarnic.so"/>
  </devlib>
  <obj name="InternetGatewayDevice" rw="0"/>
</TR069>
"""
MIB = "<cpe_mib><InternetGatewayDevice/></cpe_mib>\n"
DEFAULTS = "dev_first_install=1\n"


@pytest.fixture
def root():
    path = tempfile.mkdtemp(prefix="gw.", dir="/tmp")
    yield path
    shutil.rmtree(path, ignore_errors=True)


@pytest.fixture
def inputs(tmp_path):
    (tmp_path / "param.xml").write_text(PARAM)
    (tmp_path / "cpe_mib.xml").write_text(MIB)
    (tmp_path / "libsarnic.so").write_bytes(b"\x7fELF")
    (tmp_path / "defaults").write_text(DEFAULTS)
    return ["--param", str(tmp_path / "param.xml"), "--mib", str(tmp_path / "cpe_mib.xml"),
            "--devlib", str(tmp_path / "libsarnic.so"), "--device-defaults", str(tmp_path / "defaults")]


def mkroot(*args):
    return subprocess.run([MKROOT, *args], capture_output=True, text=True, timeout=30)


def snapshot(top):
    """Every entry of the tree: kind, mode and content or link target."""
    out = {}
    for dirpath, dirs, files in os.walk(top):
        for name in dirs + files:
            full = os.path.join(dirpath, name)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                what = "-> " + os.readlink(full)
            elif stat.S_ISDIR(st.st_mode):
                what = "dir"
            else:
                with open(full, "rb") as f:
                    what = f.read()
            out[os.path.relpath(full, top)] = (stat.S_IMODE(st.st_mode), what)
    return out


def conf(root_dir):
    values = {}
    with open(os.path.join(root_dir, "sim/platform.conf")) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                values[k] = v
    return values


def test_root_is_complete(root, inputs):
    start = time.monotonic()
    r = mkroot(root, *inputs)
    assert r.returncode == 0, r.stderr
    assert time.monotonic() - start < 1.0

    for d in ["etc", "var", "proc/sys/vm", "qvconf", "qvconf/cpepatch", "qvconf/tr069/bin",
              "qvconf/tr069/qvconf", "qvrom/lib", "qvrom/qvconf/tr069/bin", "sim/device",
              "sim/result", "sim/wan"]:
        assert os.path.isdir(os.path.join(root, d)), d

    for d in ["qvconf", "qvconf/tr069/qvconf"]:
        with open(os.path.join(root, d, "param.xml")) as f:
            assert f.read() == PARAM
        mib = os.path.join(root, d, "cpe_mib.xml")
        with open(mib) as f:
            assert f.read() == MIB
        assert stat.S_IMODE(os.stat(mib).st_mode) == 0o600, "the value store holds secrets"

    # The device library sits where param.xml says the agent finds it.
    lib = os.path.join(root, "qvrom/lib/sub/libsarnic.so")
    assert os.readlink(lib) == inputs[5]
    assert os.path.isfile(lib)
    with open(os.path.join(root, "sim/device/defaults")) as f:
        assert f.read() == DEFAULTS

    # Generic edition on the default board: the boot file lies under the
    # board's device type and the customisation name the board reports.
    c = conf(root)
    assert (c["hwcfg"], c["device_type"], c["custom"]) == ("82", "KX7708_04F2G", "X_QV")
    assert c["wan.ip"] == "127.0.0.2"
    boot = os.path.join(root, "qvrom/qvconf/tr069/qvconf", c["device_type"], c["custom"],
                        "boot_version_control")
    with open(boot) as f:
        lines = f.read().splitlines()
    assert lines == ["ISP_NAME=X_QV", "ISP_MINOR_NAME=X_GENERAL", "ISP_USER=X_QV", "APP_CASE=1",
                     "DEVICETYPE=HGU", "ISP_VOIP_PROTOCOL=SIP"]
    assert not os.path.exists(os.path.join(root, "qvconf/cpepatch/boot_version_control")), \
        "the agent installs the boot file itself at its first start"

    with open(os.path.join(root, "qvconf/tr069channelconfig")) as f:
        service, mode, ifname = f.read().split()
    assert (service, mode) == ("1", "1") and 2 <= len(ifname) <= 9
    with open(os.path.join(root, "qvconf/tr069PPPoEparamconfig")) as f:
        assert f.read().split()[1:4] == [c["wan.ip"], c["wan.netmask"], c["wan.gateway"]]

    for script in ["cpe_patch_update_control.sh", "runtime_default_qvcfg_fetch.sh",
                   "tr069_config_version_check.sh"]:
        path = os.path.join(root, "qvrom/qvconf/tr069/bin", script)
        assert os.access(path, os.X_OK), script
    assert os.path.isfile(os.path.join(root, "proc/sys/vm/drop_caches"))


def test_board_without_voice_and_wifi(root, inputs):
    assert mkroot(root, "--board", "plain", *inputs).returncode == 0
    c = conf(root)
    assert (c["hwcfg"], c["device_type"], c["ssid_num"]) == ("34", "KX7708_02A6G", "0")
    assert os.path.isfile(os.path.join(root, "qvrom/qvconf/tr069/qvconf/KX7708_02A6G/X_QV/"
                                             "boot_version_control"))


def test_second_run_restores_its_files_and_keeps_the_rest(root, inputs):
    assert mkroot(root, *inputs).returncode == 0
    fresh = snapshot(root)
    with open(os.path.join(root, "sim/platform.conf"), "a") as f:
        f.write("hwcfg=9\n")
    os.chmod(os.path.join(root, "qvconf/cpe_mib.xml"), 0o644)
    with open(os.path.join(root, "sim/calls.log"), "w") as f:
        f.write("bin mount\n")

    assert mkroot(root, *inputs).returncode == 0
    again = snapshot(root)
    assert again.pop("sim/calls.log") == (0o644, b"bin mount\n")
    assert again == fresh


def test_default_fixtures_and_built_device_library(root):
    fixtures = [os.path.join(SOURCE_DIR, "sim/fixtures", f) for f in ("param.xml", "cpe_mib.xml")]
    if not all(os.path.isfile(f) for f in fixtures) or not BUILD_DIR:
        pytest.skip("fixtures or build directory not available")
    r = mkroot(root, "--build", BUILD_DIR)
    assert r.returncode == 0, r.stderr
    lib = os.path.join(root, "qvrom/lib/libsarnic.so")
    assert os.path.isfile(os.path.realpath(lib))
    assert os.path.realpath(lib).startswith(os.path.realpath(BUILD_DIR))


# A value store laid out as the gateway writes it: start tags wrapped, an
# encoding Python's XML parser cannot read from bytes.
MIB_MS = """<?xml version="1.0" encoding="gb2312"?>
<obj name="InternetGatewayDevice">
    <obj
name="ManagementServer">
        <param name="URL">http://127.0.0.1:7548/acs</param>
        <param
name="Username">cpe</param>
        <param name="Password">example-only</param>
        <param
name="PeriodicInformInterval">86400</param>
        <param
name="ConnectionRequestUsername">acs</param>
        <param name="ParameterKey"></param>
    </obj>
</obj>
"""


def management_server(path):
    with open(path, "rb") as f:
        data = f.read()
    root = ET.fromstring(data.decode("gb2312"))
    return data, {p.get("name"): p.text or "" for p in root.find("obj[@name='ManagementServer']")}


def test_acs_options_edit_the_value_store(root, inputs, tmp_path):
    (tmp_path / "cpe_mib.xml").write_text(MIB_MS)
    url, user, password = "https://acs.example:8443/cwmp?a=1&b=<2>", "cpe \"one\"", "pw&<sec>"
    r = mkroot(root, *inputs, "--acs-url", url, "--acs-user", user, "--acs-password", password,
               "--periodic-interval", "60")
    assert r.returncode == 0, r.stderr
    assert password not in r.stdout + r.stderr
    for d in ["qvconf", "qvconf/tr069/qvconf"]:
        path = os.path.join(root, d, "cpe_mib.xml")
        data, values = management_server(path)
        assert values == {"URL": url, "Username": user, "Password": password,
                          "PeriodicInformInterval": "60", "ConnectionRequestUsername": "acs",
                          "ParameterKey": ""}
        assert data.startswith(b'<?xml version="1.0" encoding="gb2312"?>\n<obj ')
        assert b'<param name="ParameterKey"></param>' in data, "no self-closed elements"
        assert stat.S_IMODE(os.stat(path).st_mode) == 0o600

    # Only what an option names changes.
    assert mkroot(root, *inputs, "--acs-url", "http://10.0.0.1/acs").returncode == 0
    values = management_server(os.path.join(root, "qvconf", "cpe_mib.xml"))[1]
    assert (values["URL"], values["Username"], values["PeriodicInformInterval"]) == \
        ("http://10.0.0.1/acs", "cpe", "86400")


@pytest.mark.parametrize("args, message", [
    (["/tmp/this.root.path.is.too.long"], "longer than 24"),
    (["--devlib", "/nonexistent/lib.so", "--param", "/nonexistent.xml"], "cannot read"),
    (["--acs-user", "u"], "go with --acs-url"),
    (["--acs-url", "ftp://acs.example/"], "http:// or https://"),
    (["--acs-url", "http://acs.example/", "--acs-password", "x" * 256], "at most 255"),
    (["--acs-url", "http://acs.example/", "--acs-password", "a\nb"], "control characters"),
    (["--periodic-interval", "0"], "above 0"),
    (["--acs-url", "http://acs.example/"], "has no InternetGatewayDevice.ManagementServer.URL"),
])
def test_refusals(args, message, root, inputs):
    r = mkroot(*([root] if args[0].startswith("-") else []), *inputs, *args)
    assert r.returncode == 1
    assert message in r.stderr
    assert "x" * 256 not in r.stderr
    assert not os.path.exists("/tmp/this.root.path.is.too.long")


def tool(root_dir, name, *args, cwd=None):
    env = dict(os.environ, AGENT_ROOT=root_dir, PATH=SIM_BIN + ":" + os.environ["PATH"])
    return subprocess.run([name, *args], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=10)


def logged(root_dir):
    try:
        with open(os.path.join(root_dir, "sim/calls.log")) as f:
            return [shlex.split(line) for line in f]
    except FileNotFoundError:
        return []


def test_stand_ins_log_their_argument_vector(root, inputs):
    assert mkroot(root, *inputs).returncode == 0
    bindir = os.path.join(root, "qvrom/qvconf/tr069/bin")
    calls = [
        ["iptables", "-I", "INPUT", "-p", "tcp", "--dport", "7547", "-j", "REJECT",
         "--reject-with", "tcp-reset"],
        ["mount", "-o", "rw,remount", root + "/qvrom"],
        ["checkSys", "-c", "/qvrom/check sys mem"],
        ["./tr069_config_version_check.sh", "0"],
        [os.path.join(bindir, "cpe_patch_update_control.sh"), "KX7708_04F2G", "X_QV"],
        [os.path.join(bindir, "runtime_default_qvcfg_fetch.sh"), "KX7708_04F2G", "it's"],
    ]
    for argv in calls:
        r = tool(root, *argv, cwd=bindir)
        assert r.returncode == 0, argv
    assert logged(root) == [["bin", os.path.basename(a[0])] + a[1:] for a in calls]


def test_stand_in_results_and_masking(root, inputs):
    assert mkroot(root, *inputs).returncode == 0
    result = os.path.join(root, "sim/result")
    with open(os.path.join(result, "mount"), "w") as f:
        f.write("32\n\n1\n5\n")
    assert [tool(root, "mount", "-a").returncode for _ in range(5)] == [32, 1, 5, 5, 5]

    r = tool(root, "checkSys", "--password", "pw-value", "key=1", "user_passwd=pw2-value")
    assert r.returncode == 0
    assert logged(root)[-1] == ["bin", "checkSys", "--password", "***", "key=1", "user_passwd=***"]
    with open(os.path.join(root, "sim/calls.log")) as f:
        text = f.read()
    assert "pw-value" not in text and "pw2-value" not in text


def test_ping_prints_the_answered_address(root, inputs):
    assert mkroot(root, *inputs).returncode == 0
    r = tool(root, "ping", "-c", "1", "-I", "127.0.0.2", "acs.example")
    assert r.returncode == 2 and "(" not in r.stdout, "no address known"

    with open(os.path.join(root, "sim/platform.conf"), "a") as f:
        f.write("ping.address=10.0.0.7\n")
    r = tool(root, "ping", "-c", "1", "-I", "127.0.0.2", "acs.example")
    assert r.returncode == 0
    first = r.stdout.splitlines()[0]
    assert first.startswith("PING acs.example (10.0.0.7) ")
    assert first[first.index("(") + 1:first.index(")")] == "10.0.0.7"

    with open(os.path.join(root, "sim/result/ping"), "w") as f:
        f.write("0 2001:db8::9\n")
    r = tool(root, "ping", "-c", "1", "acs.example")
    assert "(2001:db8::9)" in r.stdout.splitlines()[0]
    assert logged(root)[-1] == ["bin", "ping", "-c", "1", "acs.example"]
