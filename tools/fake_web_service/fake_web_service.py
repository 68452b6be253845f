#!/usr/bin/env python3
"""A local stand-in for the maker's web service, for tests and benchmarks.

It serves, over HTTPS on 127.0.0.1 with a certificate from its own test CA (made at
start with openssl), every version 1 endpoint and version 2 route the web library
calls, and the file and event-log links it hands out, from a show folder. A plain
HTTP control server on 127.0.0.1 creates sessions, switches fault modes per path and
returns the record of every request (method, raw target, headers, body).

Sessions keep parallel tests apart: everything a session serves lives under
https://127.0.0.1:PORT/s/<id>/ (API: .../api, version 2: .../v2/, files: .../files/<cloud id>,
event logs: .../logs/<major>.<minor>).

Control API (JSON in and out):
  POST   /sessions                 config -> {"id", "root", "api", "v2"}
         config keys: show_folder, hash, director_code, token (all optional; when a
         credential is given, requests without it get 401), customer_name,
         show_name, product_type ("1" by default), file_patches, log_folder,
         log_names, list_names, plain_http_links
  POST   /sessions/<id>/config     merges config keys
  POST   /sessions/<id>/faults     {"path": "api/getshowinfo" | "files/<cloud id>" |
                                    "files/*" | ..., "fault": {...} or null}
  GET    /sessions/<id>/records    every request so far
  GET    /sessions/<id>/logs       the event logs the session holds (uploads included)
  GET    /sessions/<id>/files      the file list as served (after patches)
  DELETE /sessions/<id>

Fault modes (the "fault" object):
  {"status": N, "body": "text"} or {"status": N, "json": value}  fixed reply; optional
                                              "content_type" and "headers" {"Name": "value"}
  {"mode": "hang", "seconds": S}             reads the request, never answers
  {"mode": "trickle", "chunk": B, "interval": S}   the real reply, B bytes every S seconds
  {"mode": "oversize", "size": N}             200 with N bytes
  {"mode": "deep_json", "depth": D, "status": N}   N (200 by default) with D nested
                                              JSON arrays: "[" * D + "]" * D
  {"mode": "no_content_length"}               the real reply without Content-Length
  {"mode": "redirect", "location": URL, "status": 302}   "{session}" in URL is the
                                              session root, "{session_by_name}" the same root
                                              reached as localhost, "{session_expired}" and
                                              "{session_untrusted}" the same session served with
                                              an expired certificate of the test CA and with one
                                              of a CA nobody trusts, "{http_session}" the session
                                              over plain http (files only, see plain_http_links),
                                              "{http}" the control root and "{query}" the
                                              request's query
  {"mode": "reset", "after_bytes": N}         N bytes of the real reply, then a reset
  {"mode": "truncate", "bytes": N}            the real reply cut to its first N bytes (or to
                                              "fraction" F of it), sent whole as a complete
                                              reply of that length: a damaged file, not a
                                              broken transfer
  Any fault may carry "times": N to apply to the next N requests only.
Each record carries "received_at" and "answered_at" (seconds since 1970), and
"tls_session_reused" (true when the connection resumed an earlier TLS session).
The route "hop/<n>/<path>" redirects (307) n times before reaching <path>.

file_patches: {"<relative path in the show folder>": {"key": value, ...}} changes
the entries of the file list; a value {"$absent": true} removes the key.
log_folder: a folder whose "<base>-<major>.<minor>.logdata" files are the event logs
the session holds (read when set); without it they come from the show folder.
log_names: {"<major>.<minor>": "name"} replaces the recommendedFilename of a version.
list_names: {"customer_name": ..., "show_name": ...} the names the file list gives
(getallshowfiles, getarbordeckfiles), where they differ from the show information's.
plain_http_links: ["<relative path>", ...] files whose list entry links to a plain
http copy of the file, served by the control server at /s/<id>/files/<cloud id>
(recorded with the session's requests, "plain_http": true).
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import queue
import select
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid

RECORDED_BODY_LIMIT = 4 * 1024 * 1024
CHUNK = 1024 * 1024

V1_ENDPOINTS = {
    "getallshowfiles", "getarbordeckfiles", "getavailablelogs", "getchangeloglinkbyversion",
    "getlatestlog", "getshowinfo", "sendchangelogbyversion",
}


def make_ca(state_dir, name, subject):
    """A certificate authority of its own: (certificate file, key file)."""
    ca_key = os.path.join(state_dir, name + ".key")
    ca_pem = os.path.join(state_dir, name + ".pem")
    subprocess.run(("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_pem,
                    "-days", "2", "-subj", subject),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return ca_pem, ca_key


def make_server_certificate(state_dir, name, ca, days=2):
    """A server certificate for 127.0.0.1 and localhost signed by the CA (certificate file,
    key file); a negative number of days makes one that has expired."""
    key = os.path.join(state_dir, name + ".key")
    csr = os.path.join(state_dir, name + ".csr")
    crt = os.path.join(state_dir, name + ".pem")
    ext = os.path.join(state_dir, name + ".ext")
    run = lambda *args: subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca[0], "-CAkey", ca[1], "-CAcreateserial",
        "-out", crt, "-days", str(days), "-extfile", ext)
    return crt, key


# The lock file the program keeps in the show folder while it runs, its record of the
# edit-log versions it could not share and its record of the files it fetched: this
# machine's, never show files.
SHOW_FOLDER_LOCK = ".show-folder.lock"
UNSHARED_LOGS_RECORD = ".unshared-logs.json"
FETCH_RECORD = ".fetched-files.json"


def classify(relative):
    name = os.path.basename(relative)
    if relative.startswith("data/"):
        return "SONG"
    if name.endswith(".showdata"):
        return "SHOWDATA"
    if name.endswith(".score"):
        return "SCORE"
    if name == "AlbumArtwork.jpg":
        return "ARTWORK"
    if name.endswith(".logdata"):
        return "LOG"
    return "OTHER"


def log_version(name):
    """(major, minor) from "<base>-<major>.<minor>.logdata", or None."""
    if not name.endswith(".logdata") or "-" not in name:
        return None
    key = name[name.rindex("-") + 1:-len(".logdata")]
    try:
        major, minor = key.split(".")
        return int(major), int(minor)
    except ValueError:
        return None


class Session:
    def __init__(self, sid, config, service):
        self.sid = sid
        self.service = service
        self.lock = threading.Lock()
        self.records = []
        self.faults = {}
        self.config = {"customer_name": "Test Customer", "show_name": "Test Show", "product_type": "1",
                       "file_patches": {}}
        self.logs = {}  # (major, minor) -> {"data", "update_time", "filename"}
        self.paths_by_id = {}  # (show folder, cloud id) -> path, see file_by_id
        self.update(config)

    @property
    def root(self):
        return "%s/s/%s" % (self.service.https_root, self.sid)

    def update(self, config):
        with self.lock:
            self.config.update(config)
            folder = self.config.get("log_folder") or self.config.get("show_folder")
            if ("show_folder" in config or "log_folder" in config) and folder:
                self.logs = {}
                for name in sorted(os.listdir(folder)):
                    version = log_version(name)
                    path = os.path.join(folder, name)
                    if version and os.path.isfile(path):
                        with open(path, "rb") as f:
                            self.logs[version] = {"data": f.read(), "update_time": int(os.path.getmtime(path)),
                                                  "filename": name}

    def show_files(self):
        """The show folder as (relative path, absolute path) pairs, sorted. The program's
        lock file and records of unshared logs and fetched files are this machine's, never
        show files the service would hold."""
        folder = self.config.get("show_folder")
        found = []
        if not folder:
            return found
        for base, dirs, names in os.walk(folder):
            dirs.sort()
            for name in sorted(names):
                if name in (SHOW_FOLDER_LOCK, UNSHARED_LOGS_RECORD, FETCH_RECORD) and base == folder:
                    continue
                path = os.path.join(base, name)
                found.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
        return found

    @staticmethod
    def cloud_id(relative):
        return "c" + hashlib.sha1(relative.encode()).hexdigest()[:16]

    @property
    def plain_root(self):
        return "%s/s/%s" % (self.service.http_root, self.sid)

    def file_list(self):
        entries = []
        plain = set(self.config.get("plain_http_links", []))
        for relative, path in self.show_files():
            stat = os.stat(path)
            version = log_version(os.path.basename(relative)) or (0, 0)
            cid = self.cloud_id(relative)
            entry = {
                "cloud_id": cid,
                "file_type": classify(relative),
                "original_file_created": int(stat.st_mtime),
                "file_uploaded": int(stat.st_mtime),
                "size": stat.st_size,
                "checksum": hashlib.sha1(("%s:%d:%d" % (relative, stat.st_size, stat.st_mtime)).encode()).hexdigest(),
                "checksum_type": "sha1-of-name-size-time",
                "link": "%s/files/%s" % (self.plain_root if relative in plain else self.root, cid),
                "recommended_filename": os.path.basename(relative),
                "recommended_location": os.path.dirname(relative),
                "major_version": version[0],
                "minor_version": version[1],
            }
            for key, value in self.config.get("file_patches", {}).get(relative, {}).items():
                if isinstance(value, dict) and value.get("$absent"):
                    entry.pop(key, None)
                else:
                    entry[key] = value
            entries.append(entry)
        return entries

    def file_by_id(self, cid):
        # A cloud id always names the same relative path, so a remembered path holds
        # while it is still a file of the same folder; anything else walks the folder
        # again (tests add and remove files as they go). Without this, every file
        # request walks and hashes the whole show while holding the interpreter lock.
        folder = self.config.get("show_folder")
        with self.lock:
            known = self.paths_by_id.get((folder, cid))
        if known is not None and os.path.isfile(known):
            return known
        found = None
        paths = {}
        for relative, path in self.show_files():
            known_id = self.cloud_id(relative)
            paths[(folder, known_id)] = path
            if known_id == cid:
                found = path
        with self.lock:
            self.paths_by_id = paths
        return found

    def record(self, entry):
        with self.lock:
            self.records.append(entry)

    def fault_for(self, path):
        """The fault for a path (exact, else "<first segment>/*"); counts down "times"."""
        with self.lock:
            key = path if path in self.faults else path.split("/", 1)[0] + "/*"
            fault = self.faults.get(key)
            if fault is not None and "times" in fault:
                fault["times"] -= 1
                if fault["times"] <= 0:
                    del self.faults[key]
            return fault


class Service:
    def __init__(self):
        self.sessions = {}
        self.lock = threading.Lock()
        self.https_root = ""
        self.expired_root = ""
        self.untrusted_root = ""
        self.http_root = ""
        self.default_show_folder = None

    def session(self, sid):
        with self.lock:
            return self.sessions.get(sid)


SERVICE = Service()


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128
    prestarted_workers = 32

    def __init__(self, address, handler):
        super().__init__(address, handler)
        self._connections = queue.SimpleQueue()
        self._idle_lock = threading.Lock()
        self._idle = 0
        for _ in range(self.prestarted_workers):
            self._start_worker()
        with self._idle_lock:
            self._idle = self.prestarted_workers

    def process_request(self, request, client_address):
        # Each connection goes to a waiting worker thread. Starting a thread per
        # connection makes the accepting thread wait for the new thread to get the
        # interpreter lock, a few milliseconds each while other requests run, and the
        # accept loop then falls behind clients that open a connection per file.
        with self._idle_lock:
            waiting = self._idle > 0
            if waiting:
                self._idle -= 1
        if not waiting:
            self._start_worker()
        self._connections.put((request, client_address))

    def _start_worker(self):
        threading.Thread(target=self._work, daemon=True).start()

    def _work(self):
        while True:
            request, client_address = self._connections.get()
            self.process_request_thread(request, client_address)
            with self._idle_lock:
                self._idle += 1

    def handle_error(self, request, client_address):
        kind = sys.exc_info()[0]
        if kind and issubclass(kind, (ConnectionError, ssl.SSLError, TimeoutError, OSError)):
            return
        super().handle_error(request, client_address)


class TlsServer(QuietServer):
    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def get_request(self):
        sock, address = super().get_request()
        # Headers and body leave in separate writes: without this, the body waits for
        # the client's delayed acknowledgement (40 ms) on every reply, as no real server does.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # The handshake happens on the handler's thread, never on the accepting one.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address


class WebServiceHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 300

    def log_message(self, fmt, *args):
        pass

    # --- plumbing -------------------------------------------------------------

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_bytes(self, status, body, content_type="application/json", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()
        if body:
            self.wfile.write(body)

    def send_json(self, status, value):
        self.send_bytes(status, json.dumps(value).encode())

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_PUT(self):
        self.dispatch("PUT")

    def dispatch(self, method):
        body = self.read_body()
        parsed = urllib.parse.urlsplit(self.path)
        parts = parsed.path.split("/", 3)  # "", "s", sid, rest
        if len(parts) < 3 or parts[1] != "s":
            self.send_json(404, {"message": "No such session."})
            return
        session = SERVICE.session(parts[2])
        if session is None:
            self.send_json(404, {"message": "No such session."})
            return
        rest = parts[3] if len(parts) > 3 else ""
        entry = {
            "received_at": time.time(),
            "method": method,
            "target": self.path,
            "path": rest,
            "query": parsed.query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_size": len(body),
            "body_b64": base64.b64encode(body[:RECORDED_BODY_LIMIT]).decode(),
            "tls_session_reused": bool(getattr(self.connection, "session_reused", False)),
        }
        session.record(entry)
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        fault = session.fault_for(rest)
        try:
            if not (fault and self.apply_fault(session, fault, method, rest, query, body)):
                self.serve(session, method, rest, query, body)
        finally:
            entry["answered_at"] = time.time()

    # --- fault modes ----------------------------------------------------------

    def apply_fault(self, session, fault, method, rest, query, body):
        """Answers according to the fault; False when the real reply is still wanted."""
        mode = fault.get("mode")
        if mode is None and "status" in fault:
            if "json" in fault:
                payload, kind = json.dumps(fault["json"]).encode(), "application/json"
            else:
                payload, kind = fault.get("body", "").encode(), fault.get("content_type", "text/html")
            self.send_bytes(int(fault["status"]), payload, kind, list(fault.get("headers", {}).items()))
            return True
        if mode == "hang":
            self.hang(float(fault.get("seconds", 120)))
            return True
        if mode == "oversize":
            size = int(fault["size"])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            block = b"x" * CHUNK
            while size > 0:
                piece = block[:min(size, CHUNK)]
                self.wfile.write(piece)
                size -= len(piece)
            return True
        if mode == "deep_json":
            depth = int(fault.get("depth", 200000))
            self.send_bytes(int(fault.get("status", 200)), b"[" * depth + b"]" * depth, "application/json")
            return True
        if mode == "redirect":
            location = fault["location"].replace("{session}", session.root).replace("{http}", SERVICE.http_root)
            location = location.replace("{session_by_name}", session.root.replace("127.0.0.1", "localhost", 1))
            location = location.replace("{session_expired}", "%s/s/%s" % (SERVICE.expired_root, session.sid))
            location = location.replace("{session_untrusted}", "%s/s/%s" % (SERVICE.untrusted_root, session.sid))
            location = location.replace("{http_session}", session.plain_root)
            location = location.replace("{query}", urllib.parse.urlsplit(self.path).query)
            self.send_bytes(int(fault.get("status", 302)), b"moved", "text/plain", [("Location", location)])
            return True
        if mode == "truncate":
            status, payload, kind, extra = self.real_reply(session, method, rest, query, body)
            cut = int(fault["bytes"]) if "bytes" in fault else int(len(payload) * float(fault.get("fraction", 0.5)))
            self.send_bytes(status, payload[:cut], kind, extra)
            return True
        if mode in ("trickle", "no_content_length", "reset"):
            status, payload, kind, extra = self.real_reply(session, method, rest, query, body)
            if mode == "trickle":
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                chunk, interval = int(fault.get("chunk", 1)), float(fault.get("interval", 0.5))
                for start in range(0, len(payload), chunk):
                    self.wfile.write(payload[start:start + chunk])
                    time.sleep(interval)
            elif mode == "no_content_length":
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(payload)
                self.close_connection = True
            else:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload[:int(fault.get("after_bytes", 0))])
                self.reset_connection()
            return True
        return False

    def hang(self, seconds):
        end = time.time() + seconds
        sock = self.connection
        while time.time() < end:
            readable, _, _ = select.select([sock], [], [], 0.2)
            if readable:
                try:
                    sock.settimeout(0.2)
                    if not sock.recv(1):
                        break
                except (ssl.SSLWantReadError, socket.timeout):
                    continue
                except (OSError, ssl.SSLError):
                    break
        self.close_connection = True

    def reset_connection(self):
        """Closes with a TCP reset (linger 0) instead of an orderly end."""
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
        except OSError:
            pass

    # --- real replies -----------------------------------------------------------

    def real_reply(self, session, method, rest, query, body):
        """(status, payload, content type, extra headers) of the normal answer, in memory."""
        if rest.startswith("files/"):
            path = session.file_by_id(rest[len("files/"):])
            if path is None:
                return 404, b'{"message": "No such file."}', "application/json", []
            with open(path, "rb") as f:
                return 200, f.read(), "application/octet-stream", []
        answer = self.api_answer(session, method, rest, query, body)
        if answer is None:
            return 404, b'{"message": "Not found."}', "application/json", []
        status, value = answer
        payload = value if isinstance(value, bytes) else json.dumps(value).encode()
        kind = "application/octet-stream" if isinstance(value, bytes) else "application/json"
        return status, payload, kind, []

    def serve(self, session, method, rest, query, body):
        query_text = urllib.parse.urlsplit(self.path).query
        if rest.startswith("hop/"):
            _, count, target = rest.split("/", 2)
            count = int(count)
            following = "%s/hop/%d/%s" % (session.root, count - 1, target) if count > 1 else "%s/%s" % (session.root, target)
            if query_text:
                following += "?" + query_text
            self.send_bytes(307, b"moved", "text/plain", [("Location", following)])
            return
        if rest.startswith("files/"):
            self.serve_file(session, rest[len("files/"):])
            return
        answer = self.api_answer(session, method, rest, query, body)
        if answer is None:
            self.send_json(404, {"message": "Not found."})
            return
        status, value = answer
        if isinstance(value, bytes):
            self.send_bytes(status, value, "application/octet-stream")
        else:
            self.send_json(status, value)

    def serve_file(self, session, cid):
        path = session.file_by_id(cid)
        if path is None:
            self.send_json(404, {"message": "No such file."})
            return
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as f:
            while True:
                block = f.read(CHUNK)
                if not block:
                    break
                self.wfile.write(block)

    def check_credentials(self, session, query, editor):
        """None when allowed, else the error answer."""
        expected = session.config.get("hash")
        if expected and query.get("hash", [""])[0] != expected:
            return 401, {"message": "Invalid credentials."}
        if editor:
            code = session.config.get("director_code")
            if code and query.get("director_code", [""])[0] != code:
                return 401, {"message": "Invalid editor code."}
        return None

    def api_answer(self, session, method, rest, query, body):
        if rest.startswith("logs/"):
            try:
                major, minor = (int(x) for x in rest[len("logs/"):].split("."))
            except ValueError:
                return 404, {"message": "No such log."}
            log = session.logs.get((major, minor))
            return (200, log["data"]) if log else (404, {"message": "No such log."})
        if rest.startswith("v2/"):
            return self.v2_answer(session, rest[len("v2/"):], query)
        if not rest.startswith("api/"):
            return None
        endpoint = rest[len("api/"):]
        if endpoint == "test":
            return self.check_credentials(session, query, False) or (200, {"message": "ok"})
        if endpoint not in V1_ENDPOINTS:
            return None
        if method != "POST":
            return 405, {"message": "Method not allowed."}
        denied = self.check_credentials(session, query, endpoint == "sendchangelogbyversion")
        if denied:
            return denied
        config = session.config
        if endpoint in ("getallshowfiles", "getarbordeckfiles"):
            names = config.get("list_names", {})
            return 200, {"customer_name": names.get("customer_name", config["customer_name"]),
                         "show_name": names.get("show_name", config["show_name"]),
                         "files": session.file_list()}
        if endpoint == "getshowinfo":
            return 200, {"show_info": {"customer_name": config["customer_name"], "show_name": config["show_name"],
                                       "product_type": config["product_type"]}}
        with session.lock:
            versions = sorted(session.logs)
            logs = dict(session.logs)
        if endpoint == "getavailablelogs":
            return 200, {"result": {"available_logs": [
                {"major": v[0], "minor": v[1], "update_time": logs[v]["update_time"]} for v in versions]}}
        if endpoint == "getlatestlog":
            if not versions:
                return 404, {"message": "No logs on the server."}
            v = versions[-1]
            return 200, {"major": v[0], "minor": v[1], "update_time": logs[v]["update_time"]}
        if endpoint == "getchangeloglinkbyversion":
            try:
                v = (int(query["major_version"][0]), int(query["minor_version"][0]))
            except (KeyError, ValueError):
                return 400, {"message": "Missing version."}
            if v not in logs:
                return 404, {"message": "Version not found."}
            name = config.get("log_names", {}).get("%d.%d" % v, logs[v]["filename"])
            return 200, {"result": {"major": v[0], "minor": v[1], "update_time": logs[v]["update_time"],
                                    "download_link": "%s/logs/%d.%d" % (session.root, v[0], v[1]),
                                    "recommendedFilename": name}}
        if endpoint == "sendchangelogbyversion":
            try:
                v = (int(query["version_major"][0]), int(query["version_minor"][0]))
            except (KeyError, ValueError):
                return 400, {"message": "Missing version."}
            name = "%s-%s-%d.%d.logdata" % (config["customer_name"], config["show_name"], v[0], v[1])
            with session.lock:
                session.logs[v] = {"data": body, "update_time": int(time.time()), "filename": name}
            return 200, {"message": "Upload complete."}
        return None

    def v2_answer(self, session, route, query):
        token = session.config.get("token")
        if token and self.headers.get("Authorization") != "Bearer " + token:
            return 401, {"detail": "Invalid token."}
        files = session.file_list()
        entries = [{
            "file_uuid": f["cloud_id"], "file_name": f["recommended_filename"],
            "version_major": f["major_version"], "version_minor": f["minor_version"], "active": True,
            "file_type": f["file_type"], "file_size": f["size"],
            "file_date": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(f["file_uploaded"])),
            "created_date": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(f["original_file_created"])),
        } for f in files]
        if route == "license-files/filelist/":
            return 200, {"count": len(entries), "next": None, "previous": None, "results": entries}
        if route == "license-files/securelinks/":
            wanted = query.get("file_uuids[]", [])
            links = []
            for f, e in zip(files, entries):
                if f["cloud_id"] in wanted:
                    link = dict(e)
                    link.pop("active")
                    link.update({"uploaded_file": f["link"], "checksum": f["checksum"],
                                 "checksum_type": f["checksum_type"]})
                    links.append(link)
            return 200, {"count": len(links), "next": None, "previous": None, "results": links}
        return None


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, value):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def request_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        return json.loads(raw) if raw.strip() else {}

    def session_or_404(self, sid):
        session = SERVICE.session(sid)
        if session is None:
            self.reply(404, {"message": "No such session."})
        return session

    def do_POST(self):
        parts = self.path.strip("/").split("/")
        try:
            payload = self.request_json()
        except ValueError as error:
            self.reply(400, {"message": "Bad JSON: %s" % error})
            return
        if parts == ["sessions"]:
            sid = uuid.uuid4().hex[:12]
            config = dict(payload)
            if "show_folder" not in config and SERVICE.default_show_folder:
                config["show_folder"] = SERVICE.default_show_folder
            session = Session(sid, {}, SERVICE)
            with SERVICE.lock:
                SERVICE.sessions[sid] = session
            session.update(config)
            self.reply(200, {"id": sid, "root": session.root, "api": session.root + "/api",
                             "v2": session.root + "/v2/"})
            return
        if len(parts) == 3 and parts[0] == "sessions":
            session = self.session_or_404(parts[1])
            if session is None:
                return
            if parts[2] == "config":
                session.update(payload)
                self.reply(200, {})
                return
            if parts[2] == "faults":
                with session.lock:
                    if payload.get("fault") is None:
                        session.faults.pop(payload.get("path"), None)
                    else:
                        session.faults[payload["path"]] = payload["fault"]
                self.reply(200, {})
                return
        self.reply(404, {"message": "Unknown control request."})

    def serve_plain_file(self, parts):
        """A session's file over plain http (see plain_http_links)."""
        session = SERVICE.session(parts[1])
        path = session.file_by_id(parts[3]) if session else None
        if session:
            session.record({"received_at": time.time(), "method": "GET", "target": self.path,
                            "path": "files/" + parts[3], "query": "", "headers": [[k, v] for k, v in self.headers.items()],
                            "body_size": 0, "body_b64": "", "tls_session_reused": False, "plain_http": True,
                            "answered_at": time.time()})
        if path is None:
            self.reply(404, {"message": "No such file."})
            return
        with open(path, "rb") as f:
            payload = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if len(parts) == 4 and parts[0] == "s" and parts[2] == "files":
            self.serve_plain_file(parts)
            return
        if len(parts) == 3 and parts[0] == "sessions":
            session = self.session_or_404(parts[1])
            if session is None:
                return
            if parts[2] == "records":
                with session.lock:
                    self.reply(200, list(session.records))
                return
            if parts[2] == "logs":
                with session.lock:
                    logs = [{"major": v[0], "minor": v[1], "filename": log["filename"],
                             "data_b64": base64.b64encode(log["data"]).decode()}
                            for v, log in sorted(session.logs.items())]
                self.reply(200, logs)
                return
            if parts[2] == "files":
                self.reply(200, session.file_list())
                return
        if parts == ["ping"]:
            self.reply(200, {"https": SERVICE.https_root})
            return
        self.reply(404, {"message": "Unknown control request."})

    def do_DELETE(self):
        parts = self.path.strip("/").split("/")
        if len(parts) == 2 and parts[0] == "sessions":
            with SERVICE.lock:
                SERVICE.sessions.pop(parts[1], None)
            self.reply(200, {})
            return
        self.reply(404, {"message": "Unknown control request."})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state-dir", required=True, help="folder for the test CA and the ready file")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--show-folder", help="show folder served by sessions that name none")
    args = parser.parse_args()

    os.makedirs(args.state_dir, exist_ok=True)
    test_ca = make_ca(args.state_dir, "ca", "/CN=Arbor Deck Test CA")
    ca_pem = test_ca[0]
    crt, key = make_server_certificate(args.state_dir, "server", test_ca)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(crt, key)
    context.set_alpn_protocols(["http/1.1"])

    https = TlsServer(("127.0.0.1", args.port), WebServiceHandler, context)
    control = QuietServer(("127.0.0.1", args.control_port), ControlHandler)
    # The same service behind certificates a client must refuse.
    refused = []
    for certificate in (make_server_certificate(args.state_dir, "expired", test_ca, days=-1),
                        make_server_certificate(args.state_dir, "untrusted",
                                                make_ca(args.state_dir, "untrusted-ca", "/CN=Unknown Test CA"))):
        refused_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        refused_context.load_cert_chain(*certificate)
        refused_context.set_alpn_protocols(["http/1.1"])
        refused.append(TlsServer(("127.0.0.1", 0), WebServiceHandler, refused_context))
    SERVICE.https_root = "https://127.0.0.1:%d" % https.server_address[1]
    SERVICE.expired_root = "https://127.0.0.1:%d" % refused[0].server_address[1]
    SERVICE.untrusted_root = "https://127.0.0.1:%d" % refused[1].server_address[1]
    SERVICE.http_root = "http://127.0.0.1:%d" % control.server_address[1]
    SERVICE.default_show_folder = args.show_folder

    for server in [https, control] + refused:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    ready = {"url": SERVICE.https_root, "control": SERVICE.http_root, "ca": ca_pem, "pid": os.getpid(),
             "expired_url": SERVICE.expired_root, "untrusted_url": SERVICE.untrusted_root}
    temporary = os.path.join(args.state_dir, "ready.json.tmp")
    with open(temporary, "w") as f:
        json.dump(ready, f)
    os.replace(temporary, os.path.join(args.state_dir, "ready.json"))

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    for server in [https, control] + refused:
        server.shutdown()


if __name__ == "__main__":
    main()
