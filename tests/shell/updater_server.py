#!/usr/bin/env python3
"""HTTPS test server for the updater, on 127.0.0.1 only, with its own test CA.

Usage: updater_server.py WORKDIR
Creates WORKDIR/ca.pem (the CA to trust) and a server certificate for 127.0.0.1, prints
"PORT <n>" and serves WORKDIR/routes.json (re-read on every request):
  {"/path": {"status": 200, "file": "name-in-WORKDIR", "mode": "normal" | "nolength" | "pieces"}}
"nolength" sends no Content-Length (the body ends when the connection closes); "pieces" sends
the body in four equal pieces and waits for one line on standard input after each.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys

work = sys.argv[1]


def run(*args):
    subprocess.run(args, check=True, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Tibbly Test CA")
    run("openssl", "req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(work, "routes.json")) as f:
            routes = json.load(f)
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b""
        if "file" in route:
            with open(os.path.join(work, route["file"]), "rb") as f:
                body = f.read()
        mode = route.get("mode", "normal")
        self.send_response(route.get("status", 200))
        if mode != "nolength" and route.get("status", 200) != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "pieces":
            size = len(body) // 4
            for i in range(4):
                self.wfile.write(body[i * size:(i + 1) * size] if i < 3 else body[3 * size:])
                self.wfile.flush()
                sys.stdin.readline()
        else:
            self.wfile.write(body)


make_certificates()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
