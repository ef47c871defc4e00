"""What the STUN integration tests share: the agent's STUN settings, signed
UDP connection requests, Debian's stund and coturn, a silent STUN server,
datagrams that are not answers, and a count of the datagrams that cross
loopback."""

import hashlib
import hmac
import os
import re
import socket
import struct
import subprocess
import threading
import time

from gateway import wait_until  # noqa: F401  (the STUN tests take it from here)

MGMT_ADDRESS = "127.0.0.2"  # the simulated management WAN's address
CLIENT = (MGMT_ADDRESS, 50001)  # the STUN client's socket
USER = "stunuser"
KEY = "udp-key-1234"
STUN_PORT = 3478  # STUNServerPort of the fixture


def configure(gw, acs_url, **params):
    """Points the agent at acs_url and turns STUN on; params are further
    ManagementServer values (name=value)."""
    values = {"STUNEnable": "1", "STUNUsername": USER, "STUNPassword": KEY}
    values.update({k: str(v) for k, v in params.items()})
    mib = gw.read("/qvconf/cpe_mib.xml")
    mib = re.sub(r'(name="URL">)[^<]*', lambda m: m.group(1) + acs_url, mib)
    for name, value in values.items():
        pattern = r'(name="%s">)[^<]*' % name
        if re.search(pattern, mib):
            mib = re.sub(pattern, lambda m: m.group(1) + value, mib)
        else:
            mib = mib.replace('<param name="STUNEnable">',
                              '<param name="%s">%s</param><param name="STUNEnable">' % (name, value))
    gw.write("/qvconf/cpe_mib.xml", mib, 0o600)


def udp_request(ts, msg_id, key=KEY):
    """A UDP connection request signed with key."""
    cn = "nonce"
    sig = hmac.new(key.encode(), (ts + msg_id + USER + cn).encode(), hashlib.sha1).hexdigest()
    line = "GET http://%s:50001?ts=%s&id=%s&un=%s&cn=%s&sig=%s HTTP/1.1\r\n\r\n" % (
        MGMT_ADDRESS, ts, msg_id, USER, cn, sig)
    return line.encode()


def binding_request():
    return struct.pack("!HH", 1, 0) + os.urandom(16)


def attr(kind, value):
    return struct.pack("!HH", kind, len(value)) + value


def address(kind, ip, port):
    return attr(kind, struct.pack("!BBH", 0, 1, port) + socket.inet_aton(ip))


def stund_like_answer(txid, mapped=("1.1.1.1", 1)):
    """A Binding Response shaped as stund's: RFC 3489 addresses, the echoed
    USERNAME, XOR-MAPPED-ADDRESS and SERVER."""
    body = (address(0x0001, *mapped) + address(0x0004, "127.0.0.1", 3478)
            + address(0x0005, "127.0.0.3", 3479) + attr(0x0006, USER.encode())
            + address(0x0020, "62.183.165.195", 0x0F4A) + attr(0x8022, b"Vovida.org 0.97\0"))
    return struct.pack("!HH", 0x0101, len(body)) + txid + body


def not_answers():
    """Datagrams a client waiting for its answer may meet, none of them its
    answer: an answer to another request, an error answer to another
    request, an unreadable answer, a cut header, noise and a connection
    request that fails its checks."""
    error = attr(0x0009, b"\0\0\x04\x00Bad!")
    unreadable = address(0x0001, "1.1.1.1", 1) + attr(0x0022, b"\0" * 4)
    return [
        stund_like_answer(os.urandom(16)),
        struct.pack("!HH", 0x0111, len(error)) + os.urandom(16) + error,
        struct.pack("!HH", 0x0101, len(unreadable)) + os.urandom(16) + unreadable,
        b"\x01\x01\x00",
        b"\x00" + os.urandom(63),
        b"\xff" * 300,
        b"GET /?ts=1&id=1&un=x&cn=y&sig=00 HTTP/1.1\r\n\r\n",
    ]


def wait_answering(server, name, address):
    """Returns once the STUN server answers a Binding Request at address;
    stops it and fails when it ends or stays silent for 10 s."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.1)
        deadline = time.monotonic() + 10
        while True:
            s.sendto(binding_request(), address)
            try:
                s.recvfrom(2048)
                return
            except socket.timeout:
                if time.monotonic() > deadline or server.proc.poll() is not None:
                    server.stop()
                    raise AssertionError("%s does not answer" % name)


def stop_server(proc):
    if proc.poll() is None:
        proc.terminate()
        proc.wait(timeout=10)


class Stund:
    """Debian's stund on host (primary) and alternate, ports 3478 and 3479;
    returns once it answers."""

    def __init__(self, host="127.0.0.1", alternate="127.0.0.3"):
        self.host = host
        self.proc = subprocess.Popen(["stund", "-h", host, "-a", alternate],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_answering(self, "stund", (host, STUN_PORT))

    def stop(self):
        stop_server(self.proc)


class SilentServer:
    """A STUN server that takes Binding Requests and never answers; it keeps
    their arrival times and can send from its own address."""

    def __init__(self, host="127.0.0.1", port=STUN_PORT):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((host, port))
        self.sock.settimeout(0.1)
        self.times = []
        self._stop = False
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def _loop(self):
        while not self._stop:
            try:
                data, _ = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            except OSError:
                return
            if data[:2] == b"\x00\x01":
                self.times.append(time.monotonic())

    def send(self, data, to=CLIENT):
        self.sock.sendto(data, to)

    def stop(self):
        self._stop = True
        self._thread.join()
        self.sock.close()


class WireCount:
    """Counts the UDP datagrams from src to dst (address, port) as they cross
    the loopback interface, with their times; needs CAP_NET_RAW."""

    def __init__(self, src, dst):
        self.src, self.dst = src, dst
        self.times = []
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0800))
        self.sock.bind(("lo", 0))
        self.sock.settimeout(0.1)
        self._stop = False
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def _loop(self):
        src_ip, dst_ip = socket.inet_aton(self.src[0]), socket.inet_aton(self.dst[0])
        while not self._stop:
            try:
                frame = self.sock.recv(65535)
            except socket.timeout:
                continue
            ip = frame[14:]
            if len(ip) < 28 or ip[9] != 17 or ip[12:16] != src_ip or ip[16:20] != dst_ip:
                continue
            udp = ip[(ip[0] & 15) * 4:]
            if struct.unpack("!HH", udp[:4]) == (self.src[1], self.dst[1]):
                self.times.append(time.monotonic())

    def stop(self):
        self._stop = True
        self._thread.join()
        self.sock.close()


class Coturn:
    """Debian's coturn as a plain STUN server (no TURN, no TLS, no CLI) on
    host and port, with its own files in workdir; returns once it answers."""

    def __init__(self, workdir, host="127.0.0.1", port=STUN_PORT):
        self.log_path = os.path.join(workdir, "turnserver.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                ["turnserver", "-n", "--stun-only", "--listening-ip", host,
                 "--listening-port", str(port), "--no-cli", "--no-tls", "--no-dtls",
                 "--no-rfc5780", "--log-file", "stdout", "--simple-log",
                 "--pidfile", os.path.join(workdir, "turnserver.pid"),
                 "--userdb", os.path.join(workdir, "turndb")],
                stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wait_answering(self, "turnserver", (host, port))

    def stop(self):
        stop_server(self.proc)
