#!/usr/bin/python3
"""A small FTP server for the publishing tests, on pyftpdlib.

Listens on 127.0.0.1 (port 0: a free one), serves one user from one folder,
writes the port it got to --port-file once it accepts connections, and
appends what the clients do to --events (one line per event: "connect",
"login USER", "command VERB ARG", "quit", "disconnect"). PASS arguments are
written as "PASS ***". --no-rename refuses RNFR; --check-user-first
refuses an unknown user name at USER, as some servers do; --tls CERT KEY turns on
explicit TLS (AUTH TLS) with that certificate. --read-limit BYTES reads
uploads at that many bytes a second; --refuse-stor CODE answers every STOR
with that reply code.
"""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--user", default="station")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--events", required=True)
    parser.add_argument("--no-rename", action="store_true")
    parser.add_argument("--check-user-first", action="store_true",
                        help="answer 530 to USER with an unknown name")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--read-limit", type=int, default=0)
    parser.add_argument("--refuse-stor", type=int, default=0)
    args = parser.parse_args()

    events = open(args.events, "a", buffering=1)

    def note(text):
        events.write(text + "\n")

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        def on_connect(self):
            note("connect")

        def on_disconnect(self):
            note("disconnect")

        def on_login(self, username):
            note("login " + username)

        def on_login_failed(self, username, password):
            note("login-failed " + username)

        def ftp_USER(self, line):
            if args.check_user_first and not self.authorizer.has_user(line):
                self.respond("530 Unknown user.")
                return
            return super().ftp_USER(line)

        def pre_process_command(self, line, cmd, arg):
            shown = "***" if cmd == "PASS" else (arg or "")
            note(("command %s %s" % (cmd, shown)).rstrip())
            if cmd == "QUIT":
                note("quit")
            if cmd == "STOR" and args.refuse_stor:
                self.respond("%d Not now." % args.refuse_stor)
                return
            return super().pre_process_command(line, cmd, arg)

    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler

        class DataHandler(TLS_DTPHandler):
            # A client may begin the data connection's TLS handshake before
            # it sends the transfer command (curl does, in passive mode);
            # pyftpdlib would take that early read for a closed connection.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        Handler.dtp_handler = DataHandler
        Handler.certfile = args.tls[0]
        Handler.keyfile = args.tls[1]
        Handler.tls_control_required = True
        Handler.tls_data_required = True

    if args.read_limit:
        from pyftpdlib.handlers import ThrottledDTPHandler
        if args.tls:
            raise SystemExit("--read-limit is for plain FTP")

        class Throttled(ThrottledDTPHandler):
            read_limit = args.read_limit
            # Small reads, so that the limit holds within a transfer.
            ac_in_buffer_size = 2048

        Handler.dtp_handler = Throttled

    perm = "elradfmwMT"
    if args.no_rename:
        perm = perm.replace("f", "")
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm=perm)
    Handler.authorizer = authorizer
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False
    Handler.banner = "test server ready"

    server = FTPServer(("127.0.0.1", args.port), Handler)
    port = server.socket.getsockname()[1]
    temp = args.port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(port))
    os.rename(temp, args.port_file)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()
        events.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
