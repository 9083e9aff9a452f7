#!/usr/bin/python3
"""Stands in for the weather networks' upload servers in the tests.

Listens on 127.0.0.1 (port 0: a free one), over TLS when --cert and --key are
given, writes its port to --port-file once it accepts connections, and
appends every request it receives to --requests, one line each: the raw path
and query as received, then a tab and each decoded query parameter as
"key=value" (tabs, line ends and backslashes in values written as \\t, \\n,
\\r and \\\\), separated by tabs; an Authorization header is added as
"HEADER-Authorization=value".

How it answers is read from --answers at each request (the tests change it
between rounds), one rule a line, the first rule whose text occurs in the
path wins:
    TEXT word WORD          200 with the body WORD and a line end ("-": empty body)
    TEXT status CODE WORD   CODE with the body WORD
    TEXT silent             never answers (until the client goes away)
    TEXT huge MEGABYTES     200 with that many megabytes of "x", no line end
    TEXT close              closes the connection without any answer
Without a matching rule: "OK" for the AWEKAS and PreviMeteo paths, "success"
for the others.
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--requests", required=True)
    parser.add_argument("--answers", default="")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    lock = threading.Lock()

    def rules():
        if not args.answers or not os.path.exists(args.answers):
            return []
        with open(args.answers, encoding="utf-8") as f:
            return [line.split() for line in f if line.strip()]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *arguments):
            pass

        def record(self):
            query = urllib.parse.urlsplit(self.path).query
            pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
            authorization = self.headers.get("Authorization")
            if authorization is not None:
                pairs.append(("HEADER-Authorization", authorization))
            line = self.path + "".join(
                "\t" + escape(k) + "=" + escape(v) for k, v in pairs)
            with lock:
                with open(args.requests, "a", encoding="utf-8",
                          errors="backslashreplace") as f:
                    f.write(line + "\n")

        def send_body(self, code, body):
            data = body.encode("utf-8")
            self.send_response(code)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.record()
            rule = None
            for r in rules():
                if len(r) >= 2 and r[0] in self.path:
                    rule = r
                    break
            if rule is None:
                word = "OK" if ("eingabe_pruefung" in self.path
                                or "lien_direct" in self.path) else "success"
                self.send_body(200, word + "\n")
                return
            mode = rule[1]
            if mode == "word":
                word = rule[2] if len(rule) > 2 else "-"
                self.send_body(200, "" if word == "-" else word + "\n")
            elif mode == "status":
                word = rule[3] if len(rule) > 3 else ""
                self.send_body(int(rule[2]), word + "\n")
            elif mode == "silent":
                # Holds the connection until the client leaves or 120 s.
                self.connection.settimeout(0.2)
                end = time.time() + 120
                while time.time() < end:
                    try:
                        if self.connection.recv(1) == b"":
                            break
                    except (TimeoutError, ssl.SSLWantReadError):
                        continue
                    except OSError:
                        break
                self.close_connection = True
            elif mode == "huge":
                size = int(rule[2]) * 1024 * 1024
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(size))
                self.end_headers()
                chunk = b"x" * 65536
                sent = 0
                try:
                    while sent < size:
                        self.wfile.write(chunk)
                        sent += len(chunk)
                except OSError:
                    pass
                with lock:
                    with open(args.requests + ".sent", "a") as f:
                        f.write(str(sent) + "\n")
                self.close_connection = True
            elif mode == "close":
                self.close_connection = True
            else:
                self.send_body(500, "bad rule\n")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(port))
    os.rename(temporary, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
