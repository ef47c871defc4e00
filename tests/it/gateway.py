"""A simulated gateway for integration tests: a root made with tools/mkroot
and the real agent started in it.

    gw = Gateway(edition="x_py_liaoning", board="plain")
    agent = gw.start()                    # -F ROOT/qvconf/ -D 0 -M 0
    agent.wait_for("TR069 start OK! ")
    agent.stop()                          # SIGTERM, returns the exit status
    gw.close()

Editions that tools/mkroot does not list yet are applied from
sim/fixtures/editions/<name>.conf (custom= and the boot file's lines).
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

SOURCE_DIR = os.environ.get("SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("BUILD_DIR") or os.path.join(SOURCE_DIR, "build", "native")
MKROOT = os.path.join(SOURCE_DIR, "tools", "mkroot")
AGENT = os.path.join(BUILD_DIR, "agent", "agent")
EDITIONS_DIR = os.path.join(SOURCE_DIR, "sim", "fixtures", "editions")
BOOT_FILES = "/qvrom/qvconf/tr069/qvconf"
WORK_DIR = "/qvrom/qvconf/tr069/bin"
# The full-scale TR-098 model and its device seed, as the build leaves them.
FULL_SCALE = ("--param", os.path.join(BUILD_DIR, "sim", "devlib", "tr098-param.xml"),
              "--device-defaults", os.path.join(BUILD_DIR, "sim", "devlib", "tr098-device-defaults"))
# Every agent gets System V objects of its own (its message queues), which
# go with it; unshare execs the agent, so the process is the agent itself.
IPC_NAMESPACE = ["unshare", "--ipc"]


def edition_data(name):
    """(customisation name, boot file lines) of an edition data file."""
    custom, lines = None, []
    with open(os.path.join(EDITIONS_DIR, name + ".conf")) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("custom="):
                custom = line[len("custom="):]
            else:
                lines.append(line)
    return custom, lines


def wait_until(check, timeout, what):
    """Polls check() until it holds; fails naming what did not come."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.02)
    raise AssertionError("no %s within %ss" % (what, timeout))


def task_file(*names):
    """The task file as the gateway writes it: int32 count, 268-byte records."""
    out = len(names).to_bytes(4, "little")
    for n in names:
        out += n.encode().ljust(256, b"\0") + b"\0" * 12
    return out


def point_at(gw, server):
    """Makes the stored ACS URL that of server (anything with a url)."""
    mib = re.sub(r'(name="URL">)[^<]*', lambda m: m.group(1) + server.url,
                 gw.read("/qvconf/cpe_mib.xml"))
    gw.write("/qvconf/cpe_mib.xml", mib, 0o600)


class Agent:
    """One agent process started by the test, with its output in files."""

    def __init__(self, gateway, args, cwd):
        self.gateway = gateway
        n = len(gateway.agents)
        self.out_path = gateway.path("/var/agent%d.out" % n)
        self.err_path = gateway.path("/var/agent%d.err" % n)
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            ns = IPC_NAMESPACE if gateway.own_ipc else []
            self.proc = subprocess.Popen([*ns, AGENT, *args], cwd=cwd,
                                         env=gateway.env(), stdout=out, stderr=err,
                                         stdin=subprocess.DEVNULL)
        self.pid = self.proc.pid

    def output(self):
        text = ""
        for p in (self.out_path, self.err_path):
            with open(p, "rb") as f:
                text += f.read().decode(errors="replace")
        return text

    def stdout(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for(self, text, timeout=20):
        """Waits until the output holds text; fails when the agent ends first."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.output():
                return
            if self.proc.poll() is not None:
                if text in self.output():
                    return
                raise AssertionError("agent ended (%s) before %r:\n%s" % (
                    self.proc.returncode, text, self.output()[-4000:]))
            time.sleep(0.05)
        raise AssertionError("no %r within %ss:\n%s" % (text, timeout, self.output()[-4000:]))

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=20):
        return self.proc.wait(timeout=timeout)

    def signal(self, signo):
        self.proc.send_signal(signo)

    def stop(self, timeout=20):
        if self.running():
            self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout=timeout)


class Gateway:
    def __init__(self, edition="generic", board="voice-wifi", own_ipc=True, mkroot_args=()):
        """own_ipc: the agent gets an IPC namespace of its own; a test that
        talks to its queues puts itself in a fresh namespace and passes False.
        mkroot_args: further options of tools/mkroot (FULL_SCALE)."""
        self.own_ipc = own_ipc
        self.root = tempfile.mkdtemp(prefix="gw.", dir="/tmp")
        self.agents = []
        self.edition = edition
        r = subprocess.run([MKROOT, self.root, "--board", board, "--edition", edition,
                            "--build", BUILD_DIR, *mkroot_args],
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0 and "invalid choice" in r.stderr:
            r = subprocess.run([MKROOT, self.root, "--board", board, "--build", BUILD_DIR,
                                *mkroot_args], capture_output=True, text=True, timeout=60)
            if r.returncode == 0:
                self.apply_edition(edition)
        if r.returncode != 0:
            raise AssertionError("mkroot failed: " + r.stderr)

    def apply_edition(self, name):
        custom, lines = edition_data(name)
        device_type = self.conf().get("device_type")
        boot = "".join(l + "\n" for l in lines)
        isp_user = dict(l.split("=", 1) for l in lines)["ISP_USER"]
        for sub in {custom, isp_user}:
            self.write("%s/%s/%s/boot_version_control" % (BOOT_FILES, device_type, sub), boot)
        self.set_conf(custom=custom)

    # Files of the root.
    def path(self, abs_path):
        return self.root + abs_path

    def exists(self, abs_path):
        return os.path.exists(self.path(abs_path))

    def read(self, abs_path, mode="r"):
        with open(self.path(abs_path), mode) as f:
            return f.read()

    def write(self, abs_path, content, mode=0o644):
        full = self.path(abs_path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)
        os.chmod(full, mode)

    def remove(self, abs_path):
        if self.exists(abs_path):
            os.unlink(self.path(abs_path))

    # The simulated platform and device library.
    def conf(self):
        values = {}
        if self.exists("/sim/platform.conf"):
            for line in self.read("/sim/platform.conf").splitlines():
                if "=" in line and not line.lstrip().startswith("#"):
                    k, v = line.split("=", 1)
                    values[k.strip()] = v.strip()
        return values

    def set_conf(self, **kv):
        """Adds answers to sim/platform.conf (dots in keys written as __)."""
        text = "".join("%s=%s\n" % (k.replace("__", "."), v) for k, v in kv.items())
        with open(self.path("/sim/platform.conf"), "a") as f:
            f.write(text)

    def device_value(self, func, value):
        self.write("/sim/device/values/" + func, value)

    def calls(self):
        if not self.exists("/sim/calls.log"):
            return []
        return self.read("/sim/calls.log").splitlines()

    def clear_calls(self):
        self.remove("/sim/calls.log")

    # The agent.
    def env(self):
        env = dict(os.environ)
        env["AGENT_ROOT"] = self.root
        env["PATH"] = self.path("/sim/bin") + ":" + env.get("PATH", "/usr/bin:/bin")
        return env

    def start(self, *args, cwd=None):
        if not args:
            args = ("-F", self.path("/qvconf/"), "-D", "0", "-M", "0")
        agent = Agent(self, args, cwd or self.path(WORK_DIR))
        self.agents.append(agent)
        return agent

    def close(self):
        """Kills what is still running of its agents and removes the root."""
        try:
            for a in self.agents:
                if a.running():
                    a.proc.kill()
                a.proc.wait(timeout=10)
        finally:
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
