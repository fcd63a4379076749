#!/usr/bin/python3
"""A real SFTP server on loopback for the tests: one password account, files
kept below a root folder (paths the client sends are taken below it), the
host key read from a file (created on first use). Prints its port, then
serves until killed.

usage: sftp_server.py ROOT HOST_KEY_FILE USER PASSWORD
"""
import asyncio
import os
import sys

import asyncssh


ROOT, KEY_FILE, USER, PASSWORD = sys.argv[1:5]


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return username == USER and password == PASSWORD


async def main():
    if os.path.exists(KEY_FILE):
        key = asyncssh.read_private_key(KEY_FILE)
    else:
        key = asyncssh.generate_private_key("ssh-ed25519")
        key.write_private_key(KEY_FILE)
    server = await asyncssh.listen(
        "127.0.0.1",
        0,
        server_factory=Server,
        server_host_keys=[key],
        sftp_factory=lambda chan: asyncssh.SFTPServer(chan, chroot=ROOT.encode()),
        allow_scp=False,
    )
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()


asyncio.run(main())
