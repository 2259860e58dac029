"""FTP server for the transfer tests, the soak run and the transfer benchmark:
pyftpdlib on 127.0.0.1 with a port the kernel picks (or --host and --port, for
the player, which always dials port 21), written to --port-file once the
server listens. Run it with /usr/bin/python3, the interpreter that sees
Debian's pyftpdlib.

Besides a well-behaved server it can misbehave in the ways a real one does:
refuse commands through missing permissions, close the connection in the
middle of an upload, stop reading an upload, never answer a command, never
answer at all, or read slowly. It can also log the client in to a folder below
its root, as servers do that show the whole file system.
"""

import argparse
import logging
import os
import socket
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--host", default="127.0.0.1", help="address to listen on; any of 127.0.0.0/8 is this machine")
    p.add_argument("--port", type=int, default=0, help="port to listen on; 0 lets the kernel pick one")
    p.add_argument("--user", default="player")
    p.add_argument("--password", default="Secret7")
    p.add_argument("--perms", default="elradfmwMT")
    p.add_argument("--command-log", help="file that receives every command, PASS without its argument")
    p.add_argument("--command-times", action="store_true",
                   help="start each line of the command log with the moment of the command, in seconds of "
                        "the system's monotonic clock")
    p.add_argument("--read-limit", type=int, default=0, help="bytes per second an upload is read at")
    p.add_argument("--break-after", type=int, default=0,
                   help="the first upload that reaches this many bytes drops the whole connection")
    p.add_argument("--stall-after", type=int, default=0,
                   help="an upload that reaches this many bytes is never read again")
    p.add_argument("--mute", default="", help="command that is never answered")
    p.add_argument("--refuse", default="", help="command that is answered 502, as a server without it does")
    p.add_argument("--silent", action="store_true", help="accept connections and never say a word")
    p.add_argument("--login-folder", default="/",
                   help="folder below --root where the login puts the client, as PWD reports it; "
                        "as on a server that does not show the user's home as its root")
    return p.parse_args()


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, path)


def main():
    args = parse_args()
    logging.basicConfig(level=logging.ERROR)

    if args.silent:
        listener = socket.socket()
        listener.bind((args.host, args.port))
        listener.listen(8)
        write_port(args.port_file, listener.getsockname()[1])
        while True:
            time.sleep(3600)

    state = {"break_after": args.break_after}
    base = ThrottledDTPHandler if args.read_limit else DTPHandler

    class Data(base):
        read_limit = args.read_limit

        def enable_receiving(self, type, cmd):
            super().enable_receiving(type, cmd)
            # Store the bytes as they came, as a server whose text files end
            # their lines in CR LF does, so the tests can compare byte for byte.
            self._data_wrapper = None

        def handle_read(self):
            super().handle_read()
            if state["break_after"] and self.tot_bytes_received >= state["break_after"]:
                state["break_after"] = 0
                self.file_obj.flush()
                self.cmd_channel.close()
            elif args.stall_after and self.tot_bytes_received >= args.stall_after:
                self.del_channel()

        # The event loop calls this name, which the base binds to its own method.
        handle_read_event = handle_read

    class Control(FTPHandler):
        dtp_handler = Data
        auth_failed_timeout = 0.05

        def on_login(self, username):
            # The virtual root stays --root, so PWD reports the whole path.
            self.fs.cwd = args.login_folder

        def pre_process_command(self, line, cmd, arg):
            if args.command_log:
                with open(args.command_log, "a") as f:
                    stamp = f"{time.monotonic():.3f} " if args.command_times else ""
                    f.write(stamp + (cmd if cmd == "PASS" else line) + "\n")
            if cmd == args.mute:
                return
            if cmd == args.refuse:
                self.respond("502 Command not implemented.")
                return
            super().pre_process_command(line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm=args.perms)
    Control.authorizer = authorizer

    server = FTPServer((args.host, args.port), Control)
    write_port(args.port_file, server.socket.getsockname()[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
