#!/usr/bin/env python3
"""tlsserver.py - HTTPS test server on 127.0.0.1 for the HTTP client test (runs on the build host).

Wine's Schannel has no server side, so the test starts this program (a host executable started
from Wine) instead. Usage: tlsserver.py CERT KEY PORTFILE
It listens on a free loopback port, writes the port number to PORTFILE, answers each POST with
"tls:" + the request body, and ends on a POST to /stop or after IDLE seconds without a request.
"""
import os
import socket
import ssl
import sys

IDLE = 60


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    parts = lines[0].split(" ")
    return (parts[1] if len(parts) > 1 else ""), body


def main():
    cert, key, portfile = sys.argv[1:4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(IDLE)
    with open(portfile + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(portfile + ".tmp", portfile)
    while True:
        try:
            raw, _ = listener.accept()
        except socket.timeout:
            return
        raw.settimeout(10)
        try:
            with context.wrap_socket(raw, server_side=True) as conn:
                path, body = read_request(conn)
                if path is None:
                    continue
                reply = b"tls:" + body
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                             b"Connection: close\r\n\r\n" % len(reply) + reply)
                if path == "/stop":
                    return
        except (ssl.SSLError, OSError):
            pass  # a client that refuses our certificate ends the handshake
        finally:
            raw.close()


if __name__ == "__main__":
    main()
