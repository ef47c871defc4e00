"""Shared pieces of the KOV acceptance tests: the two network namespaces
made by tools/test-kov.sh, images with their description files, the
multicast capture (a joined receiver plus tshark), the packet checks, and
the dialog worked through kov-driver.exe.
"""
import os
import random
import select
import signal
import struct
import subprocess
import time
import zlib
from pathlib import Path

PORT = 13456
PACKET = 1086
HERE = Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3"

BIN = Path(os.environ.get("KOV_BIN", HERE.parents[2] / "build" / "kov-mingw" / "kov"))
TX = os.environ.get("KOV_TX", "")
RX = os.environ.get("KOV_RX", "")
DRIVER = Path(os.environ.get("KOV_DRIVER", BIN / "tests-it" / "kov-driver.exe"))
RX_IF = os.environ.get("KOV_RX_IF", "")
TX_ADDR = os.environ.get("KOV_TX_ADDR", "192.0.2.1")
RX_ADDR = os.environ.get("KOV_RX_ADDR", "192.0.2.2")
EVIDENCE = Path(os.environ.get("KOV_EVIDENCE", BIN / "kov-acceptance"))


def in_ns(ns, cmd):
    return ["ip", "netns", "exec", ns] + [str(c) for c in cmd]


def wine_cmd(exe, *args):
    """A Windows program run by Wine in the sending namespace."""
    return in_ns(TX, ["wine", exe] + [str(a) for a in args])


def win_path(p):
    return "Z:" + str(Path(p).resolve()).replace("/", "\\")


def wait_for_line(stream, needle, timeout):
    """Reads lines from a pipe until one holds `needle`; returns them."""
    end = time.monotonic() + timeout
    seen = []
    while time.monotonic() < end:
        r, _, _ = select.select([stream], [], [], max(0.0, end - time.monotonic()))
        if not r:
            break
        line = stream.readline()
        if not line:
            break
        line = line.decode(errors="replace") if isinstance(line, bytes) else line
        seen.append(line)
        if needle in line:
            return seen
    raise AssertionError("no %r within %ss; got %r" % (needle, timeout, seen))


# --- images ---------------------------------------------------------------

DEFAULT_PARTITIONS = "boot,0x0-0x40000,uncover|kernel,0x40000-0x240000,cover|rootfs,0x240000-0x1000000,cover"


class Image:
    def __init__(self, directory, name, size, partitions=DEFAULT_PARTITIONS, package="PKG-ACCEPT-01",
                 product="HGU-TEST", ini_name=None, seed=None, **overrides):
        self.dir = Path(directory)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.name = name
        self.path = self.dir / name
        self.data = random.Random(seed if seed is not None else size).randbytes(size)
        self.path.write_bytes(self.data)
        self.crc = zlib.crc32(self.data)
        self.partitions = partitions
        self.package = package
        self.product = product
        values = {
            "IMAGE_NAME": name,
            "IMAGE_SIZE": str(size),
            "PACKAGE_ID": package,
            "PRODUCT_ID": product,
            "FIRMWARE_VERSION": "V2.0.1-accept",
            "PCB_VERSION": "PCB-B",
            "FIRMWARE_CRC_SUM": str(self.crc),
        }
        values.update(overrides)
        body = "//******image description*****\r\n"
        body += "".join("%s=%s\r\n" % kv for kv in values.items())
        body += "PARTITIONS=%s\r\n" % partitions
        head = (body + "INI_CRC_SUM=").encode()
        self.ini_crc = zlib.crc32(head)
        self.ini_path = self.dir / (ini_name or (Path(name).stem + ".ini"))
        self.ini_path.write_bytes(head + b"%d\r\n" % self.ini_crc)
        self.values = values

    def parsed_partitions(self):
        out = []
        for entry in self.partitions.split("|"):
            if not entry:
                continue
            name, rest = entry.split(",", 1)
            rng, flag = rest.split(",", 1)
            start, end = rng.split("-", 1)
            out.append((name[:20], int(start, 16), int(end, 16), "uncover" not in flag))
        return out


# --- capture --------------------------------------------------------------

class Capture:
    """A receiver joined to the group and tshark, both in the receiving
    namespace. Use as a context manager; packets are there after exit."""

    def __init__(self, workdir, group="224.0.0.119"):
        self.dir = Path(workdir)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.group = group
        self.pcap = self.dir / "capture.pcapng"
        self.raw = self.dir / "received.bin"
        self.received = []
        self.frames = []

    def __enter__(self):
        # A file left from an earlier capture would look like a ready one.
        self.pcap.unlink(missing_ok=True)
        self.tshark = subprocess.Popen(
            in_ns(RX, ["tshark", "-n", "-i", RX_IF, "-f", "udp port %d" % PORT, "-w", self.pcap]),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # tshark says "Capturing on" before its capture child has the card
        # open; frames sent meanwhile reach the receiver but not the file.
        # The interface block is written only once the card is open.
        end = time.monotonic() + 30
        while PCAPNG_INTERFACE not in pcapng_blocks(self.pcap):
            assert self.tshark.poll() is None, "tshark ended: %r" % self.tshark.stderr.read()
            assert time.monotonic() < end, "tshark never opened %s" % RX_IF
            time.sleep(0.01)
        self.rx = subprocess.Popen(
            in_ns(RX, [PYTHON, HERE / "mcast_receiver.py", "--group", self.group, "--local", RX_ADDR,
                       "--out", self.raw]),
            stdout=subprocess.PIPE)
        wait_for_line(self.rx.stdout, "ready", 30)
        return self

    def __exit__(self, *exc):
        self.rx.send_signal(signal.SIGTERM)
        self.rx.wait(timeout=30)
        self.received = read_received(self.raw)
        # The capture file lags behind the socket; stop tshark once it holds
        # what the receiver got (or a while later).
        end = time.monotonic() + 10
        while pcapng_blocks(self.pcap).count(PCAPNG_PACKET) < len(self.received) and time.monotonic() < end:
            time.sleep(0.02)
        self.tshark.send_signal(signal.SIGINT)
        self.tshark.wait(timeout=30)
        self.frames = tshark_decode(self.pcap)
        return False


def read_received(path):
    out = []
    blob = Path(path).read_bytes() if Path(path).exists() else b""
    i = 0
    while i + 12 <= len(blob):
        t, n = struct.unpack_from("<QI", blob, i)
        out.append((t, blob[i + 12:i + 12 + n]))
        i += 12 + n
    return out


PCAPNG_INTERFACE, PCAPNG_PACKET = 1, 6


def pcapng_blocks(path):
    """Types of the whole blocks written so far."""
    try:
        blob = Path(path).read_bytes()
    except OSError:
        return []
    kinds = []
    i = 0
    while i + 12 <= len(blob):
        kind, length = struct.unpack_from("<II", blob, i)
        if length < 12 or i + length > len(blob):
            break
        kinds.append(kind)
        i += length
    return kinds


def tshark_decode(pcap):
    fields = ["frame.time_epoch", "ip.src", "ip.dst", "ip.ttl", "udp.srcport", "udp.dstport", "udp.length",
              "data.data"]
    cmd = ["tshark", "-n", "-r", str(pcap), "-d", "udp.port==%d,data" % PORT, "-T", "fields"]
    for f in fields:
        cmd += ["-e", f]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True, timeout=60).stdout
    frames = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) != len(fields):
            continue
        d = dict(zip(fields, parts))
        frames.append({
            "time": float(d["frame.time_epoch"]),
            "src": d["ip.src"], "dst": d["ip.dst"], "ttl": int(d["ip.ttl"]),
            "sport": int(d["udp.srcport"]), "dport": int(d["udp.dstport"]),
            "udp_length": int(d["udp.length"]),
            "data": bytes.fromhex(d["data.data"].replace(":", "")),
        })
    return frames


# --- packet checks ----------------------------------------------------------

TABLE, DATA, LAST = 0x80000400, 0x20000400, 0x40000400


def header(p):
    word, number, payload_crc, length, image_crc = struct.unpack_from("<5I", p)
    return {"word": word, "number": number, "payload_crc": payload_crc, "length": length,
            "image_crc": image_crc, "package": p[20:42], "product": p[42:62], "payload": p[62:PACKET]}


def fixed(text, width):
    return text.encode()[:width].ljust(width, b"\0")


def table_payload(partitions):
    out = b""
    for name, start, end, cover in partitions:
        out += fixed(name, 20) + struct.pack("<II", start, end) + bytes([2 if cover else 1, 0, 0, 0])
    return out.ljust(1024, b"\0")


def check_packets(packets, image, covers=None):
    """Checks every datagram and returns the number of complete rounds.
    `covers` overrides the cover flags of the description, row by row."""
    parts = image.parsed_partitions()
    if covers is not None:
        parts = [(n, s, e, c) for (n, s, e, _), c in zip(parts, covers)]
    expect_table = table_payload(parts)
    n_data = (len(image.data) + 1023) // 1024
    rounds = 0
    expect_next = None
    for i, p in enumerate(packets):
        assert len(p) == PACKET, "packet %d has %d bytes" % (i, len(p))
        h = header(p)
        assert zlib.crc32(h["payload"]) == h["payload_crc"], "payload CRC of packet %d" % i
        assert h["length"] == len(image.data) and h["image_crc"] == image.crc, "image fields of packet %d" % i
        assert h["package"] == fixed(image.package, 22) and h["product"] == fixed(image.product, 20)
        if h["word"] == TABLE:
            assert h["number"] == 0
            assert h["payload"] == expect_table, "partition table of packet %d" % i
            expect_next = 1
            continue
        k = h["number"]
        assert 1 <= k <= n_data, "number %d" % k
        assert h["word"] == (LAST if k == n_data else DATA), "type of packet %d (number %d)" % (i, k)
        piece = image.data[(k - 1) * 1024:k * 1024]
        assert h["payload"] == piece.ljust(1024, b"\0"), "payload of packet %d (number %d)" % (i, k)
        if expect_next is not None:
            assert k == expect_next, "packet %d: number %d where %d was due" % (i, k, expect_next)
            expect_next = k + 1
            if k == n_data:
                rounds += 1
                expect_next = None
    return rounds


def check_wire(frames, received, group):
    """tshark's view matches what the receiver got, frame by frame, field by
    field. The capture is open before anything is sent (Capture), so a frame
    it lacks is a fault, not a late start."""
    assert frames, "tshark saw nothing"
    assert len(frames) == len(received), "tshark saw %d frames, the receiver %d" % (len(frames), len(received))
    for f, (_, data) in zip(frames, received):
        assert f["src"] == TX_ADDR and f["dst"] == group
        assert f["ttl"] == 1
        assert f["sport"] == PORT and f["dport"] == PORT
        assert f["udp_length"] == 8 + PACKET
        assert f["data"] == data


def gaps_ms(frames):
    return [(b["time"] - a["time"]) * 1000.0 for a, b in zip(frames, frames[1:])]


# --- the dialog -------------------------------------------------------------

KOV = BIN / "KOV.exe"
INTERVALS = ["1ms", "2ms", "5ms", "10ms", "20ms", "50ms", "100ms", "200ms"]
IDC = {
    "open": 1000, "path": 1001, "card": 1002, "ip": 1003, "progress": 1006, "start": 1007, "default": 1008,
    "name": 1010, "length": 1011, "pcb": 1012, "image_crc": 1013, "version": 1014, "ini_crc": 1015,
    "interval": 1021, "rounds": 1023, "packet": 1024, "refresh": 1025, "stop": 1027, "list": 1034,
}
DESCRIPTION = ["name", "length", "version", "pcb", "image_crc", "ini_crc"]
RUN_LOCKED = ["start", "refresh", "default", "open", "card", "ip", "interval", "list"]


class Driver:
    """kov-driver.exe under Wine, one command per line."""

    def __init__(self):
        self.p = subprocess.Popen(wine_cmd(DRIVER), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1,
                                  errors="replace")

    def __call__(self, *words):
        line = " ".join(str(w) for w in words)
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        r, _, _ = select.select([self.p.stdout], [], [], 60)
        assert r, "driver did not answer %r" % line
        reply = self.p.stdout.readline().rstrip("\n")
        assert reply.startswith("ok"), "%s -> %s" % (line, reply)
        return reply[3:]

    def attempt(self, *words):
        """A command whose failure is no test failure (clean-up)."""
        try:
            return self(*words)
        except AssertionError:
            return None

    def text(self, name):
        return self(*("text", IDC[name]))

    def enabled(self, name):
        return self("enabled", IDC[name]) == "1"

    def rows(self):
        parts = self("rows").split("|")
        out = []
        for r in parts[1:]:
            ticked, selected, name, rng = r.split(",", 3)
            out.append((name, rng, ticked == "1", selected == "1"))
        return out

    def combo(self, name):
        parts = self("combo", IDC[name]).split("|")
        return int(parts[0]), parts[2:]

    def close(self):
        try:
            self.p.stdin.write("quit\n")
            self.p.stdin.flush()
            self.p.wait(timeout=10)
        except Exception:
            self.p.kill()


def screenshot(name):
    EVIDENCE.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root",
                    str(EVIDENCE / (name + ".png"))], check=True, timeout=30)


class Session:
    """One KOV started in its own working directory, and the driver."""

    def __init__(self, workdir, conf_dat=None):
        """`conf_dat`: bytes of a settings file to start with."""
        self.dir = workdir
        self.dir.mkdir(parents=True, exist_ok=True)
        if conf_dat is not None:
            (self.dir / "conf.dat").write_bytes(conf_dat)
        self.stderr_path = self.dir / "kov-stderr.txt"
        with open(self.stderr_path, "wb") as err:
            self.kov = subprocess.Popen(wine_cmd(KOV), cwd=self.dir, stdout=subprocess.DEVNULL, stderr=err)
        self.d = Driver()
        self.d("main", 20000)

    def open(self, image_path):
        self.d("open", win_path(image_path), 20000)

    def card(self, address):
        _, lines = self.d.combo("card")
        for i, line in enumerate(lines):
            if line.endswith("IP:" + address):
                return i
        raise AssertionError("no card with %s in %r" % (address, lines))

    def start(self, card_address=TX_ADDR, interval=None, group=None):
        self.d("select", IDC["card"], self.card(card_address))
        if interval is not None:
            self.d("select", IDC["interval"], INTERVALS.index(interval))
        if group is not None:
            self.d("set-ip", group)
        self.d("click", IDC["start"])

    def wait_text(self, name, predicate, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = self.d.text(name)
            if value and predicate(value):
                return value
            time.sleep(0.02)
        raise AssertionError("%s never became as expected (last %r)" % (name, value))

    def wait_until(self, condition, what, timeout=10):
        end = time.monotonic() + timeout
        while not condition():
            assert time.monotonic() < end, what
            time.sleep(0.005)

    def idle_controls(self):
        return all(self.d.enabled(n) for n in RUN_LOCKED) and not self.d.enabled("stop")

    def sending_controls(self):
        return not any(self.d.enabled(n) for n in RUN_LOCKED) and self.d.enabled("stop")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def close(self):
        try:
            if self.kov.poll() is None:
                self.d.attempt("close-about")
                while self.d.attempt("msgbox", 100) is not None:
                    pass
                self.d.attempt("key", "esc")
                self.d.attempt("gone", 10000)
            self.kov.wait(timeout=20)
        finally:
            if self.kov.poll() is None:
                self.kov.kill()
            self.d.close()
