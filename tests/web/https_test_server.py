#!/usr/bin/env python3
"""HTTPS test server for the web-service tests.

Serves the files under --root on 127.0.0.1 at an ephemeral port with the given
certificate and prints "PORT <n>" once it listens. Every request line's path is
appended to --log before the answer is sent. Special paths:
  /redirect-http/<p>   302 to http://127.0.0.1:<port>/<p>
  /redirect-https/<p>  302 to /<p> on this server
  /stall-body          200 with a promised body of which only a few bytes come
  /stall-headers       accepts the request and never answers
  /sized/<n>/<name>    200 announcing <n> bytes and sending them (or until the
                       client leaves)
  /endless/<name>      200 without a length, sending bytes until the client
                       leaves
  /trickle/<bytes>/<ms>/<steps>/<name>
                       200 announcing bytes*steps bytes and sending <bytes> of
                       them every <ms> milliseconds (or until the client leaves)
The server exits when its standard input reaches the end (its parent is gone).
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def send_body(self, status, body, headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def stream(self, size):
            """Sends size bytes (None: without end) until the client leaves."""
            block = b"x" * 65536
            sent = 0
            try:
                while size is None or sent < size:
                    part = block if size is None else block[: min(len(block), size - sent)]
                    self.wfile.write(part)
                    sent += len(part)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                self.close_connection = True

        def do_GET(self):
            with log_lock, open(args.log, "a") as log:
                log.write(self.path + "\n")
            path = urllib.parse.urlsplit(self.path).path
            port = self.server.server_address[1]
            if path.startswith("/redirect-http/"):
                target = "http://127.0.0.1:%d/%s" % (port, path[len("/redirect-http/"):])
                self.send_body(302, b"", [("Location", target)])
            elif path.startswith("/redirect-https/"):
                self.send_body(302, b"", [("Location", "/" + path[len("/redirect-https/"):])])
            elif path == "/stall-body":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"0123456789")
                self.wfile.flush()
                time.sleep(120)
            elif path == "/stall-headers":
                time.sleep(120)
            elif path.startswith("/sized/"):
                size = int(path.split("/")[2])
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.stream(size)
            elif path.startswith("/trickle/"):
                size, pause, steps = (int(part) for part in path.split("/")[2:5])
                self.send_response(200)
                self.send_header("Content-Length", str(size * steps))
                self.end_headers()
                try:
                    for _ in range(steps):
                        self.wfile.write(b"t" * size)
                        self.wfile.flush()
                        time.sleep(pause / 1000.0)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                    self.close_connection = True
            elif path.startswith("/endless/"):
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                self.stream(None)
            else:
                local = os.path.realpath(os.path.join(args.root, path.lstrip("/")))
                root = os.path.realpath(args.root)
                if local.startswith(root + os.sep) and os.path.isfile(local):
                    with open(local, "rb") as f:
                        self.send_body(200, f.read())
                else:
                    self.send_body(404, b"<html>404 Not Found</html>")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
