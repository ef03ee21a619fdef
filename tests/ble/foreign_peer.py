#!/usr/bin/env python3
# Plays another user ("nobody", when started as root) on the agent-link port
# for the agent-link tests. Prints "ready" once set up and ends with its input.
#   listen PORT [REPLY_HEX]  listens on 127.0.0.1:PORT, sends REPLY_HEX to each
#                            client and prints "got N HEX" with what the client
#                            sent (until it closed or stayed silent for 1 s)
#   flood PORT COUNT         opens COUNT connections to 127.0.0.1:PORT and
#                            keeps them open without a word
#   bind PORT                binds 127.0.0.1:PORT and does not listen
#   squat PORT               listens on 127.0.0.1:PORT, never accepts, and fills
#                            its backlog with connections of its own, so that
#                            the handshake of every other client is dropped
import os
import socket
import sys
import threading

mode, port = sys.argv[1], int(sys.argv[2])
"127.0.0.1".encode("idna")  # loads the codec that host names need while it can be read
if os.geteuid() == 0:
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)

keep = []
if mode == "listen":
    reply = bytes.fromhex(sys.argv[3]) if len(sys.argv) > 3 else b""
    server = socket.socket()
    server.bind(("127.0.0.1", port))
    server.listen(64)
    lock = threading.Lock()

    def handle(conn):
        data = b""
        try:
            if reply:
                conn.sendall(reply)
            conn.settimeout(1.0)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        conn.close()
        with lock:
            print("got %d %s" % (len(data), data.hex()), flush=True)

    def serve():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=handle, args=(conn,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
elif mode == "flood":
    for _ in range(int(sys.argv[3])):
        conn = socket.socket()
        conn.connect(("127.0.0.1", port))
        keep.append(conn)
elif mode == "bind":
    server = socket.socket()
    server.bind(("127.0.0.1", port))
    keep.append(server)
elif mode == "squat":
    server = socket.socket()
    server.bind(("127.0.0.1", port))
    server.listen(0)
    keep.append(server)
    for _ in range(64):
        conn = socket.socket()
        conn.settimeout(0.5)
        try:
            conn.connect(("127.0.0.1", port))
        except OSError:
            conn.close()
            break  # the backlog is full: this one was dropped
        keep.append(conn)
    else:
        sys.exit("the backlog never filled")
print("ready", flush=True)
sys.stdin.read()
