#!/usr/bin/python3
"""File servers for the transfer tests. FileServer: GET serves files from a
directory, PUT and POST store the body under the path; optional Digest
authentication (RFC 2617, qop auth) checked on every request; optional TLS.
Vsftpd: a real vsftpd, anonymous and passive, on loopback. Apache: a real
apache2 with mod_auth_digest on loopback, optionally storing PUTs (mod_dav)
and passing a path to a backend (mod_proxy)."""

import hashlib
import http.server
import os
import re
import secrets
import shutil
import socket
import ssl
import subprocess
import threading
import time


def _md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class FileServer:
    def __init__(self, root, user=None, password=None, realm="files", tls=None):
        """tls: (certificate file, key file) to serve HTTPS."""
        self.root, self.user, self.password, self.realm = root, user, password, realm
        self.nonce = secrets.token_hex(16)
        self.received = []  # (method, path, headers, body)
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *a):
                pass

            def authorised(self):
                if outer.user is None:
                    return True
                value = self.headers.get("Authorization", "")
                if value.startswith("Digest "):
                    f = dict(re.findall(r'(\w+)="?([^",]*)"?', value[7:]))
                    ha1 = _md5("%s:%s:%s" % (outer.user, outer.realm, outer.password))
                    ha2 = _md5("%s:%s" % (self.command, f.get("uri", "")))
                    want = _md5(":".join([ha1, outer.nonce, f.get("nc", ""), f.get("cnonce", ""),
                                          f.get("qop", ""), ha2]))
                    if f.get("username") == outer.user and f.get("response") == want:
                        return True
                self.send_response(401, "Unauthorized")
                self.send_header("WWW-Authenticate", 'Digest realm="%s", nonce="%s", qop="auth", '
                                 'algorithm=MD5' % (outer.realm, outer.nonce))
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                return False

            def do_GET(self):
                outer.received.append(("GET", self.path, dict(self.headers), b""))
                if not self.authorised():
                    return
                file = os.path.join(outer.root, self.path.lstrip("/"))
                if not os.path.isfile(file):
                    self.send_error(404)
                    return
                data = open(file, "rb").read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)
                self.close_connection = True

            def store(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                outer.received.append((self.command, self.path, dict(self.headers), body))
                if not self.authorised():
                    return
                file = os.path.join(outer.root, self.path.lstrip("/"))
                os.makedirs(os.path.dirname(file), exist_ok=True)
                with open(file, "wb") as f:
                    f.write(body)
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True

            do_PUT = store
            do_POST = store

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.scheme = "http"
        if tls is not None:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(*tls)
            self.httpd.socket = ctx.wrap_socket(self.httpd.socket, server_side=True)
            self.scheme = "https"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def url(self, path):
        return "%s://127.0.0.1:%d%s" % (self.scheme, self.port, path)

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _LoopbackDaemon:
    """A server program started on a free loopback port, stopped by its pid."""

    def __init__(self):
        self.proc = None
        self.port = None

    def command(self):
        raise NotImplementedError

    def start(self, timeout=5, attempts=3):
        for _ in range(attempts):  # the free port may be taken before the server binds it
            if self._start_once(timeout):
                return self
        raise RuntimeError("%s did not start" % type(self).__name__)

    def _start_once(self, timeout):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.proc = subprocess.Popen(self.command(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.02)
        self.stop()
        return False

    def stop(self):
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.terminate()
            self.proc.wait()
            self.proc = None


class Vsftpd(_LoopbackDaemon):
    """vsftpd with tests/peers/vsftpd/vsftpd.conf.in in a private directory;
    files under pub/ are served to the anonymous user. Must run as root."""

    CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vsftpd", "vsftpd.conf.in")

    def __init__(self, directory):
        super().__init__()
        self.dir = directory
        for d in ("pub", "empty"):
            os.makedirs(os.path.join(directory, d), exist_ok=True)
        with open(os.path.join(directory, "banned"), "w") as f:
            f.write("banned@example.com\n")

    def serve(self, name, data):
        with open(os.path.join(self.dir, "pub", name), "wb") as f:
            f.write(data)

    def url(self, name, scheme="ftp"):
        return "%s://127.0.0.1:%d/%s" % (scheme, self.port, name)

    def command(self):
        with open(self.CONF) as f:
            conf = f.read().replace("@DIR@", self.dir).replace("@PORT@", str(self.port))
        path = os.path.join(self.dir, "vsftpd.conf")
        with open(path, "w") as f:
            f.write(conf)
        return ["vsftpd", path]


class Apache(_LoopbackDaemon):
    """apache2 serving a directory behind HTTP Digest (mod_auth_digest) on
    loopback, from a configuration of its own in a private directory. Must
    run as root; the workers run as www-data and read the files.

    dav: the directory also stores what is PUT into it (mod_dav, mod_dav_fs).
    proxy: (path, backend URL): requests under path are passed to the backend
    (mod_proxy, mod_proxy_http) behind the same Digest check.
    track_clients: the server sends an opaque and refuses answers that do not
    echo it or that repeat a nonce count (AuthDigestNcCheck).
    access() lists (status, method, path) of every request served."""

    MODULES = "/usr/lib/apache2/modules"

    def __init__(self, directory, user, password, realm="firmware", dav=False, proxy=None,
                 track_clients=False):
        super().__init__()
        self.dir = directory
        self.docs = os.path.join(directory, "htdocs")
        os.makedirs(self.docs, exist_ok=True)
        os.chmod(directory, 0o755)
        os.chmod(self.docs, 0o755)
        self.realm = realm
        self.set_password(user, password)
        self.dav, self.proxy, self.track_clients = dav, proxy, track_clients
        if dav:  # the workers write the files and the lock database
            os.makedirs(os.path.join(directory, "davlock"), exist_ok=True)
            for d in (self.docs, os.path.join(directory, "davlock")):
                shutil.chown(d, "www-data", "www-data")

    def set_password(self, user, password):
        """The only account; apache2 reads the file on every request."""
        path = os.path.join(self.dir, "digest")
        with open(path + ".new", "w") as f:
            f.write("%s:%s:%s\n" % (user, self.realm, _md5("%s:%s:%s" % (user, self.realm, password))))
        os.chmod(path + ".new", 0o644)
        os.replace(path + ".new", path)

    def serve(self, name, data):
        path = os.path.join(self.docs, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o644)

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def stored(self, name):
        with open(os.path.join(self.docs, name), "rb") as f:
            return f.read()

    def access(self):
        path = os.path.join(self.dir, "access.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [tuple(l.split(" ", 2)) for l in f.read().splitlines()]

    def command(self):
        modules = ["mpm_event", "authz_core", "authz_user", "authn_core", "authn_file",
                   "auth_digest"]
        if self.dav:
            modules += ["dav", "dav_fs"]
        if self.proxy:
            modules += ["proxy", "proxy_http"]
        values = {"port": self.port, "dir": self.dir, "docs": self.docs, "realm": self.realm}
        auth = ("  AuthType Digest\n  AuthName \"%(realm)s\"\n  AuthDigestProvider file\n"
                "  AuthUserFile %(dir)s/digest\n  Require valid-user\n" % values)
        if self.track_clients:
            auth += "  AuthDigestNcCheck On\n"
        conf = "".join("LoadModule %s_module %s/mod_%s.so\n" % (m, self.MODULES, m) for m in modules)
        conf += (
            "Listen 127.0.0.1:%(port)d\nServerName 127.0.0.1\nUser www-data\nGroup www-data\n"
            "PidFile %(dir)s/httpd.pid\nErrorLog %(dir)s/error.log\nDefaultRuntimeDir %(dir)s\n"
            "LogFormat \"%%>s %%m %%U\" served\nCustomLog %(dir)s/access.log served\n"
            "DocumentRoot %(docs)s\n" % values)
        if self.track_clients:
            conf += "AuthDigestShmemSize 64K\n"
        if self.dav:
            conf += "DavLockDB %s/davlock/lock\n" % self.dir
        conf += "<Directory %s>\n%s%s</Directory>\n" % (self.docs, auth, "  Dav On\n" if self.dav else "")
        if self.proxy:
            path, backend = self.proxy
            conf += "<Location %s>\n%s  ProxyPass %s\n</Location>\n" % (path, auth, backend)
        path = os.path.join(self.dir, "httpd.conf")
        with open(path, "w") as f:
            f.write(conf)
        return ["apache2", "-f", path, "-DFOREGROUND"]
