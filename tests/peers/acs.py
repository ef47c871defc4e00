#!/usr/bin/python3
"""A scripted ACS: HTTP/1.1 keep-alive on raw sockets, every byte recorded.

Tests give it a list of steps; each step answers one request of the CPE, in
the order the requests arrive, across connections. When the steps run out it
answers by the usual rules (Inform -> InformResponse, TransferComplete ->
TransferCompleteResponse, anything else -> 204 No Content).

    acs = ACS(steps=[digest_challenge(), inform_response(hold=1), no_content()])
    acs.start()                       # 127.0.0.1, a free port: acs.url
    ...
    acs.wait_requests(3)
    acs.requests[0].head              # exact bytes of the request head
    acs.stop()

Over TLS it fronts `openssl s_server` (one connection per server process):
ACS(tls=SServer(cert, key)).

Run directly it is the demo's ACS: it answers Informs, asks for the values
given with --get, ends each session with 204 and prints every session as it
happens.
"""

import argparse
import hashlib
import os
import re
import socket
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

NS = {
    "soap": "http://schemas.xmlsoap.org/soap/envelope/",
    "cwmp": "urn:dslforum-org:cwmp-1-0",
    "xsi": "http://www.w3.org/2001/XMLSchema-instance",
}

ENVELOPE = (
    '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
    'xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" '
    'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
    'xmlns:cwmp="urn:dslforum-org:cwmp-1-0">'
    "%s<SOAP-ENV:Body>%s</SOAP-ENV:Body></SOAP-ENV:Envelope>")


# ---------------------------------------------------------------------------
# What the CPE sent

class Request:
    """One HTTP request of the CPE, as it arrived."""

    def __init__(self, raw, head, body, conn, index):
        self.raw = raw          # head and body, exactly as received
        self.head = head        # up to and including the blank line
        self.body = body
        self.conn = conn        # the Connection it came on
        self.index = index      # its place in that connection
        self.time = time.monotonic()
        lines = head.decode("latin-1").split("\r\n")
        self.request_line = lines[0]
        self.headers = []
        for line in lines[1:]:
            if ":" in line:
                k, v = line.split(":", 1)
                self.headers.append((k.strip(), v.strip()))
        self._xml = None

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    @property
    def empty(self):
        return len(self.body) == 0

    def xml(self):
        if self._xml is None and self.body.strip():
            self._xml = ET.fromstring(self.body)
        return self._xml

    def envelopes(self):
        """The message's envelopes (a message may hold several)."""
        text = self.body.decode("utf-8", "replace")
        return re.findall(r"<SOAP-ENV:Envelope.*?</SOAP-ENV:Envelope>", text, re.S)

    @property
    def method(self):
        """Local name of the first element in the first Body, or "" for an empty POST."""
        x = self.xml()
        if x is None:
            return ""
        body = x.find("soap:Body", NS)
        if body is None or len(body) == 0:
            return ""
        return body[0].tag.split("}")[-1]

    @property
    def cwmp_id(self):
        x = self.xml()
        if x is None:
            return None
        e = x.find("soap:Header/cwmp:ID", NS)
        return e.text if e is not None else None

    def rpc(self):
        x = self.xml()
        return x.find("soap:Body", NS)[0] if x is not None else None

    # The Inform's parts.
    def events(self):
        return [(e.findtext("EventCode") or "", e.findtext("CommandKey") or "")
                for e in self.rpc().find("Event").findall("EventStruct")]

    def event_codes(self):
        return [c for c, _ in self.events()]

    def retry_count(self):
        return int(self.rpc().findtext("RetryCount"))

    def params(self):
        out = {}
        for p in self.rpc().find("ParameterList").findall("ParameterValueStruct"):
            v = p.find("Value")
            out[p.findtext("Name")] = (v.get("{%s}type" % NS["xsi"]), v.text or "")
        return out

    def describe(self):
        if self.empty:
            return "(empty POST)"
        m = self.method
        if m == "Inform":
            return "Inform  events: %s  RetryCount %d" % (
                ", ".join(self.event_codes()) or "-", self.retry_count())
        if m == "TransferComplete":
            r = self.rpc()
            return "TransferComplete  CommandKey %r  FaultCode %s" % (
                r.findtext("CommandKey") or "", r.findtext("FaultStruct/FaultCode"))
        if m == "GetParameterValuesResponse":
            pairs = ["%s=%s" % (p.findtext("Name"), p.findtext("Value"))
                     for p in self.rpc().iter("ParameterValueStruct")]
            return "GetParameterValuesResponse  " + ", ".join(pairs)
        if m == "Fault":
            return "Fault %s %s" % (self.rpc().findtext(".//FaultCode"),
                                    self.rpc().findtext(".//FaultString"))
        return m


class Connection:
    """One TCP (or TLS) connection of the CPE: every byte both ways."""

    def __init__(self, number, peer):
        self.number = number
        self.peer = peer
        self.raw_in = b""
        self.raw_out = b""
        self.requests = []
        self.opened = time.monotonic()
        self.closed = None      # time the CPE closed it (or we did)
        self.closed_by = None   # "cpe" or "acs"


# ---------------------------------------------------------------------------
# What the ACS answers

class Step:
    """The answer to one request."""

    def __init__(self, status=200, body="", headers=(), pieces=1, piece_delay=0.3,
                 silent=False, close=False, chunked=False, note="", then_close=False,
                 cut=None, raw=None):
        self.status = status
        self.body = body            # text, or a function(request) -> text
        self.headers = list(headers)
        self.pieces = pieces        # sent in this many parts
        self.piece_delay = piece_delay
        self.silent = silent        # read the request, never answer
        self.close = close          # close the connection instead of answering
        self.chunked = chunked
        self.note = note
        self.then_close = then_close  # answer, then close the connection
        self.cut = cut              # send this fraction of the answer, then close
        self.raw = raw              # bytes sent as they are instead of an HTTP answer

    def render(self, request):
        if self.raw is not None:
            return self.raw
        body = self.body(request) if callable(self.body) else self.body
        body = body.encode() if isinstance(body, str) else body
        reason = {200: "OK", 204: "No Content", 401: "Unauthorized"}.get(self.status, "Status")
        lines = ["HTTP/1.1 %d %s" % (self.status, reason)]
        if body and not any(h.lower().startswith("content-type:") for h in self.headers):
            lines.append("Content-Type: text/xml; charset=utf-8")
        lines += self.headers
        if self.chunked:
            lines.append("Transfer-Encoding: chunked")
            half = len(body) // 2
            parts = [body[:half], body[half:]]
            body = b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in parts if p) + b"0\r\n\r\n"
        else:
            lines.append("Content-Length: %d" % len(body))
        return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def header_xml(request=None, hold=None, cwmp_id=None):
    if cwmp_id is None and request is not None:
        cwmp_id = request.cwmp_id
    if cwmp_id is None and hold is None:
        return ""
    inner = ""
    if cwmp_id is not None:
        inner += '<cwmp:ID SOAP-ENV:mustUnderstand="1">%s</cwmp:ID>' % cwmp_id
    if hold is not None:
        # A number, or the text as it goes on the wire ("true", "false").
        text = hold if isinstance(hold, str) else "%d" % hold
        inner += '<cwmp:HoldRequests SOAP-ENV:mustUnderstand="1">%s</cwmp:HoldRequests>' % text
    return "<SOAP-ENV:Header>%s</SOAP-ENV:Header>" % inner


def soap(body_xml, hold=None, cwmp_id=None, note="", **kw):
    """A 200 carrying one SOAP message; the cwmp:ID echoes the request's."""
    return Step(body=lambda r: ENVELOPE % (header_xml(r, hold, cwmp_id), body_xml),
                note=note, **kw)


def inform_response(max_envelopes=1, hold=None, **kw):
    return soap("<cwmp:InformResponse><MaxEnvelopes>%d</MaxEnvelopes></cwmp:InformResponse>"
                % max_envelopes, hold=hold, note="InformResponse", **kw)


def transfer_complete_response(hold=None, **kw):
    return soap("<cwmp:TransferCompleteResponse></cwmp:TransferCompleteResponse>", hold=hold,
                note="TransferCompleteResponse", **kw)


def fault(code, text="Retry request", hold=None, **kw):
    return soap("<SOAP-ENV:Fault><faultcode>Client</faultcode><faultstring>CWMP fault</faultstring>"
                "<detail><cwmp:Fault><FaultCode>%d</FaultCode><FaultString>%s</FaultString>"
                "</cwmp:Fault></detail></SOAP-ENV:Fault>" % (code, text),
                hold=hold, note="Fault %d" % code, **kw)


def get_parameter_values(*names, hold=None, **kw):
    items = "".join("<string>%s</string>" % n for n in names)
    return soap('<cwmp:GetParameterValues><ParameterNames SOAP-ENC:arrayType="xsd:string[%d]">%s'
                "</ParameterNames></cwmp:GetParameterValues>" % (len(names), items),
                hold=hold, cwmp_id="acs-%d" % int(time.time() * 1000 % 100000),
                note="GetParameterValues " + " ".join(names), **kw)


def no_content(**kw):
    return Step(status=204, note="204 No Content", **kw)


def basic_challenge(realm="acs"):
    return Step(status=401, headers=['WWW-Authenticate: Basic realm="%s"' % realm],
                note="401 Basic")


def digest_challenge(realm="acs", nonce=None, qop="auth"):
    nonce = nonce or os.urandom(16).hex()
    return Step(status=401, headers=['WWW-Authenticate: Digest realm="%s", qop="%s", '
                                     'nonce="%s", algorithm=MD5' % (realm, qop, nonce)],
                note="401 Digest")


def silence():
    return Step(silent=True, note="(silence)")


def close():
    return Step(close=True, note="(close)")


def not_http(data=b"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n\r\n"):
    """Bytes of another protocol where an HTTP answer belongs; the connection stays open."""
    return Step(raw=data, note="(not HTTP)")


def parse_digest(value):
    """The fields of a Digest Authorization value, as a dict."""
    assert value.startswith("Digest ")
    fields = {}
    for m in re.finditer(r'(\w+)=("([^"]*)"|[^,\s]+)', value[7:]):
        fields[m.group(1)] = m.group(3) if m.group(3) is not None else m.group(2)
    return fields


def digest_expected(fields, password, method="POST"):
    """RFC 2617 request digest (MD5, qop auth) for the fields the CPE sent."""
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
    ha1 = md5("%s:%s:%s" % (fields["username"], fields["realm"], password))
    ha2 = md5("%s:%s" % (method, fields["uri"]))
    if fields.get("qop"):
        return md5("%s:%s:%s:%s:%s:%s" % (ha1, fields["nonce"], fields["nc"], fields["cnonce"],
                                          fields["qop"], ha2))
    return md5("%s:%s:%s" % (ha1, fields["nonce"], ha2))


# ---------------------------------------------------------------------------
# Transports

class _SocketStream:
    def __init__(self, sock):
        self.sock = sock

    def recv(self, n):
        try:
            return self.sock.recv(n)
        except OSError:
            return b""

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class _SServerStream:
    """One connection through `openssl s_server`: its stdout is what the CPE
    sent, its stdin goes to the CPE."""

    def __init__(self, proc):
        self.proc = proc

    def recv(self, n):
        try:
            return os.read(self.proc.stdout.fileno(), n)
        except OSError:
            return b""

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(timeout=10)


class SServer:
    """TLS through `openssl s_server` with the given certificate and key."""

    def __init__(self, cert, key, extra=()):
        self.cert = cert
        self.key = key
        self.extra = list(extra)

    def spawn(self, host, port):
        env = dict(os.environ, OPENSSL_CONF="/dev/null")
        return subprocess.Popen(
            ["openssl", "s_server", "-accept", "%s:%d" % (host, port), "-cert", self.cert,
             "-key", self.key, "-naccept", "1", "-quiet", "-ign_eof", *self.extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)


def free_port(host="127.0.0.1"):
    s = socket.socket()
    s.bind((host, 0))
    port = s.getsockname()[1]
    s.close()
    return port


# ---------------------------------------------------------------------------
# The server

class ACS:
    def __init__(self, steps=(), host="127.0.0.1", port=0, path="/acs", tls=None, log=None,
                 ask=()):
        self.steps = list(steps)
        self.host = host
        self.port = port or free_port(host)
        self.path = path
        self.tls = tls
        self.log = log              # a function(text) that prints the session
        self.ask = list(ask)        # demo: parameter names asked in every session
        self.connections = []
        self.lock = threading.Condition()
        self.running = False
        self.threads = []
        self.listener = None
        self.servers = []
        self.streams = []

    @property
    def url(self):
        return "%s://%s:%d%s" % ("https" if self.tls else "http", self.host, self.port, self.path)

    @property
    def requests(self):
        with self.lock:
            return [r for c in self.connections for r in c.requests]

    def say(self, text):
        if self.log:
            self.log(text)

    # Life cycle.
    def start(self):
        self.running = True
        if self.tls:
            t = threading.Thread(target=self._sserver_loop, daemon=True)
        else:
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.listener.bind((self.host, self.port))
            self.listener.listen(8)
            t = threading.Thread(target=self._accept_loop, daemon=True)
        t.start()
        self.threads.append(t)
        return self

    def stop(self):
        self.running = False
        if self.listener:
            try:
                self.listener.shutdown(socket.SHUT_RDWR)  # wakes accept()
            except OSError:
                pass
            self.listener.close()
        for p in self.servers:
            if p.poll() is None:
                p.terminate()
        for stream in list(self.streams):
            stream.close()
        for t in self.threads:
            t.join(timeout=5)
        for p in self.servers:  # one may have started while we stopped
            if p.poll() is None:
                p.terminate()
                p.wait(timeout=10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # Waiting for the CPE (no sleeping where an event can be awaited).
    def wait(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        with self.lock:
            while not predicate():
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("ACS: no %s within %ss; requests: %s" % (
                        what, timeout, [r.describe() for c in self.connections
                                        for r in c.requests]))
                self.lock.wait(min(left, 0.5))

    def wait_requests(self, n, timeout=30):
        self.wait(lambda: sum(len(c.requests) for c in self.connections) >= n, timeout,
                  "%d requests" % n)
        return self.requests

    def wait_connections(self, n, timeout=30):
        self.wait(lambda: len(self.connections) >= n, timeout, "%d connections" % n)
        return self.connections[n - 1]

    def wait_closed(self, n, timeout=30):
        """Waits until connection n (1-based) has ended."""
        self.wait(lambda: len(self.connections) >= n and self.connections[n - 1].closed,
                  timeout, "end of connection %d" % n)
        return self.connections[n - 1]

    # Serving.
    def _accept_loop(self):
        while self.running:
            try:
                sock, peer = self.listener.accept()
            except OSError:
                return
            t = threading.Thread(target=self._serve, args=(_SocketStream(sock), peer),
                                 daemon=True)
            t.start()
            self.threads.append(t)

    def _sserver_loop(self):
        while self.running:
            proc = self.tls.spawn(self.host, self.port)
            self.servers.append(proc)
            self._serve(_SServerStream(proc), ("tls", 0))

    def _serve(self, stream, peer):
        conn = None
        buf = b""
        self.streams.append(stream)
        try:
            while self.running:
                data = stream.recv(65536)
                if not data:
                    break
                if conn is None:
                    with self.lock:
                        conn = Connection(len(self.connections) + 1, peer)
                        self.connections.append(conn)
                        self.lock.notify_all()
                    self.say("session %d from %s:%s" % (conn.number, peer[0], peer[1]))
                with self.lock:
                    conn.raw_in += data
                buf += data
                while True:
                    req, buf = self._take_request(buf, conn)
                    if req is None:
                        break
                    if not self._answer(req, stream, conn):
                        return
        finally:
            if conn is not None:
                with self.lock:
                    if conn.closed is None:
                        conn.closed = time.monotonic()
                        conn.closed_by = conn.closed_by or "cpe"
                    self.lock.notify_all()
                self.say("session %d closed by the %s" % (conn.number, conn.closed_by.upper()))
            if stream in self.streams:
                self.streams.remove(stream)
            stream.close()

    def _take_request(self, buf, conn):
        end = buf.find(b"\r\n\r\n")
        if end < 0:
            return None, buf
        head = buf[:end + 4]
        m = re.search(rb"\r\ncontent-length:\s*(\d+)", head, re.I)
        length = int(m.group(1)) if m else 0
        if len(buf) < end + 4 + length:
            return None, buf
        body = buf[end + 4:end + 4 + length]
        with self.lock:
            req = Request(head + body, head, body, conn, len(conn.requests))
            conn.requests.append(req)
            self.lock.notify_all()
        self.say("  <- " + req.describe())
        return req, buf[end + 4 + length:]

    def _next_step(self, req):
        with self.lock:
            if self.steps:
                return self.steps.pop(0)
        return self._auto(req)

    def _auto(self, req):
        m = req.method
        if m == "Inform":
            req.conn.pending_asks = list(self.ask)
            return inform_response()
        if m == "TransferComplete":
            return transfer_complete_response()
        pending = getattr(req.conn, "pending_asks", [])
        if pending and not m.endswith("Fault"):
            return get_parameter_values(pending.pop(0))
        return no_content()

    def _answer(self, req, stream, conn):
        step = self._next_step(req)
        if step.silent:
            self.say("  -> (no answer)")
            return True
        if step.close:
            self.say("  -> (connection closed by the ACS)")
            with self.lock:
                conn.closed = time.monotonic()
                conn.closed_by = "acs"
            return False
        data = step.render(req)
        self.say("  -> " + (step.note or "HTTP %d" % step.status))
        if step.cut is not None:
            data = data[:int(len(data) * step.cut)]
        n = max(1, step.pieces)
        size = (len(data) + n - 1) // n
        for i in range(n):
            piece = data[i * size:(i + 1) * size]
            if i > 0:
                time.sleep(step.piece_delay)
            stream.send(piece)
            with self.lock:
                conn.raw_out += piece
        if step.then_close or step.cut is not None:
            self.say("  -> (%s, connection closed by the ACS)" % (
                "cut short" if step.cut is not None else "answered"))
            with self.lock:
                conn.closed = time.monotonic()
                conn.closed_by = "acs"
            return False
        return True


def main():
    ap = argparse.ArgumentParser(description="Scripted ACS (demo mode)")
    ap.add_argument("--listen", default="127.0.0.1:7548", help="host:port (the new root's ACS URL)")
    ap.add_argument("--path", default="/acs")
    ap.add_argument("--get", action="append", default=[],
                    help="parameter asked for after each InformResponse (repeatable)")
    ap.add_argument("--raw", action="store_true", help="also print every byte received")
    args = ap.parse_args()
    host, port = args.listen.rsplit(":", 1)

    def log(text):
        print("[acs %s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)

    acs = ACS(host=host, port=int(port), path=args.path, log=log, ask=args.get)
    if args.raw:
        inner = acs._take_request

        def take(buf, conn):
            req, rest = inner(buf, conn)
            if req is not None:
                print(req.raw.decode("utf-8", "replace"), flush=True)
            return req, rest
        acs._take_request = take
    acs.start()
    log("listening on %s" % acs.url)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        acs.stop()


if __name__ == "__main__":
    sys.exit(main())
