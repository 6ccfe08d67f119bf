#!/usr/bin/env python3
"""reportserver.py [--port N] [--udp-port N] [--log FILE] - the demo's local report server.

Listens on 127.0.0.1 only: HTTP on --port (default 8088) answers every request with
200 {"code":0}; UDP on --udp-port (default 8100) takes datagrams. Each request or datagram
is printed as one line and, with --log, appended to FILE as one JSON line."""
import argparse
import http.server
import json
import socket
import sys
import threading
import time

LOCK = threading.Lock()


def record(log_path, entry):
    line = json.dumps(entry, ensure_ascii=False)
    with LOCK:
        print(line, flush=True)
        if log_path:
            with open(log_path, "a", encoding="utf-8") as f:
                f.write(line + "\n")


def make_handler(log_path):
    class Handler(http.server.BaseHTTPRequestHandler):
        def _answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            record(log_path, {"time": time.strftime("%H:%M:%S"), "kind": "http",
                              "method": self.command, "path": self.path,
                              "content_type": self.headers.get("Content-Type"),
                              "body": body.decode("utf-8", "replace")})
            reply = b'{"code":0}\n'
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        do_POST = _answer
        do_GET = _answer

        def log_message(self, *args):
            pass

    return Handler


def udp_loop(port, log_path):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    while True:
        data, _ = sock.recvfrom(65536)
        record(log_path, {"time": time.strftime("%H:%M:%S"), "kind": "udp", "port": port,
                          "data": data.decode("utf-8", "replace")})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8088)
    parser.add_argument("--udp-port", type=int, default=8100)
    parser.add_argument("--log")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(args.log))
    threading.Thread(target=udp_loop, args=(args.udp_port, args.log), daemon=True).start()
    print("report server on 127.0.0.1:%d (udp %d)" % (args.port, args.udp_port), file=sys.stderr, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
