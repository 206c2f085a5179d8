#!/usr/bin/env python3
"""An HTTP proxy of the tests' own that serves whole web sites from local files.

A browser whose proxy is set to it can open http://quillmark.com/... or
http://evil.test/...: the request http://HOST/PATH is answered from
ROOT/HOST/PATH (a folder path gets its index.html; the query is ignored).
Nothing is fetched from the network. It listens on 127.0.0.1 only.

    page_proxy.py --root DIR [--port N] [--log FILE] [--stall TEXT]... [--slow TEXT]...
                  [--lifetime S]

The first line on standard output is "listening 127.0.0.1:PORT" (with --port 0,
the default, the system picks the port). Each request served adds one line to
the log: "METHOD URL STATUS BYTES" (BYTES as sent; "stalled" after it for a
stalled answer). A URL containing a --stall TEXT gets its headers and the
first half of its body (at most 64 KiB), then nothing more until the client
closes the connection: a download that never ends. A URL containing a
--slow TEXT gets its body in twenty even pieces spread over two seconds
("slow" after the log line, "slow cut" when the client left before the
end): a download still running when the page acts. The proxy ends itself
after --lifetime seconds (default 900) so that a forgotten one goes away.
"""
import argparse
import http.server
import mimetypes
import os
import select
import signal
import socketserver
import sys
import threading
import time
import urllib.parse

SLOW_SECONDS = 2.0
SLOW_PIECES = 20


class Proxy(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "page_proxy"

    def log_message(self, fmt, *args):  # the request log replaces stderr noise
        pass

    def record(self, status, sent, note=""):
        line = "%s %s %d %d%s\n" % (self.command, self.path, status, sent, note)
        with self.server.log_lock:
            self.server.log.write(line)
            self.server.log.flush()

    def local_file(self):
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http" or not url.hostname:
            return None
        path = urllib.parse.unquote(url.path) or "/"
        if path.endswith("/"):
            path += "index.html"
        root = os.path.realpath(self.server.root)
        candidate = os.path.realpath(os.path.join(root, url.hostname.lower(), path.lstrip("/")))
        if not candidate.startswith(root + os.sep) or not os.path.isfile(candidate):
            return None
        return candidate

    def answer(self, body_wanted):
        name = self.local_file()
        if name is None:
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if body_wanted:
                self.wfile.write(body)
            self.record(404, len(body) if body_wanted else 0)
            return
        with open(name, "rb") as f:
            body = f.read()
        ctype = mimetypes.guess_type(name)[0] or "application/octet-stream"
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if not body_wanted:
            self.record(200, 0)
            return
        if any(text in self.path for text in self.server.stall):
            part = body[: min(len(body) // 2, 65536)]
            self.wfile.write(part)
            self.wfile.flush()
            self.record(200, len(part), " stalled")
            # Hold the connection until the client gives up on it (bounded).
            select.select([self.connection], [], [], 120)
            self.close_connection = True
            return
        if any(text in self.path for text in self.server.slow):
            self.send_slowly(body)
            return
        self.wfile.write(body)
        self.record(200, len(body))

    def send_slowly(self, body):
        step = max(1, -(-len(body) // SLOW_PIECES))
        sent = 0
        try:
            for start in range(0, len(body), step):
                if start:
                    time.sleep(SLOW_SECONDS / SLOW_PIECES)
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                sent += len(body[start:start + step])
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        self.record(200, sent, " slow" if sent == len(body) else " slow cut")

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        self.answer(True)

    def do_CONNECT(self):
        self.send_response(501)
        self.send_header("Content-Length", "0")
        self.end_headers()
        self.record(501, 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default="-")
    parser.add_argument("--stall", action="append", default=[])
    parser.add_argument("--slow", action="append", default=[])
    parser.add_argument("--lifetime", type=float, default=900)
    args = parser.parse_args()

    server = Proxy(("127.0.0.1", args.port), Handler)
    server.root = args.root
    server.stall = args.stall
    server.slow = args.slow
    server.log = sys.stderr if args.log == "-" else open(args.log, "a", buffering=1)
    server.log_lock = threading.Lock()

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    timer = threading.Timer(args.lifetime, stop)
    timer.daemon = True
    timer.start()

    print("listening 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    main()
