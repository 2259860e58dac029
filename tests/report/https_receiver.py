#!/usr/bin/python3
"""A webhook's receiver for the alerts' tests: HTTPS on 127.0.0.1 with the
certificate the test gives.

usage: https_receiver.py PORT CERT KEY FOLDER

Each POST becomes FOLDER/post-N (N from 1, in the order they came): its
path, its Content-Type and its body as JSON read back (keys sorted, one a
line), or "not JSON: ..." with the raw body. Every TLS handshake that fails
adds a line to FOLDER/handshakes, so that a test sees each refused try.
FOLDER/listening appears once the port is bound.
"""
import json
import os
import ssl
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer

port, cert, key, folder = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


def append(name, line):
    with open(os.path.join(folder, name), "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Server(HTTPServer):
    # The handshake happens here rather than in the listening socket, so that
    # a client's refusal is seen and kept instead of silently dropped.
    def get_request(self):
        sock, address = self.socket.accept()
        try:
            return context.wrap_socket(sock, server_side=True), address
        except (ssl.SSLError, OSError) as e:
            append("handshakes", "refused: %s" % getattr(e, "reason", e))
            sock.close()
            raise


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            body = json.dumps(json.loads(raw.decode("utf-8")), sort_keys=True, indent=0, ensure_ascii=False)
        except ValueError as e:
            body = "not JSON: %s\n%r" % (e, raw)
        n = len([f for f in os.listdir(folder) if f.startswith("post-")]) + 1
        with open(os.path.join(folder, "post-%d.tmp" % n), "w", encoding="utf-8") as f:
            f.write("%s\n%s\n%s\n" % (self.path, self.headers.get("Content-Type"), body))
        os.rename(os.path.join(folder, "post-%d.tmp" % n), os.path.join(folder, "post-%d" % n))
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, format, *args):
        sys.stderr.write(format % args + "\n")


server = Server(("127.0.0.1", port), Handler)
open(os.path.join(folder, "listening"), "w").close()
server.serve_forever()
