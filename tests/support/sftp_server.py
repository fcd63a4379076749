#!/usr/bin/python3
"""A real SFTP server on loopback for the tests: one password account, files
kept below a root folder (paths the client sends are taken below it), the
host key read from a file (created on first use). Exec requests run in bash
in the root folder; like OpenSSH the server sends end-of-file before the
exit status (a command starting with "#status-first" gets the status first),
and a KILL signal or the client closing the channel kills the command's
process group. When QZN_TEST_SSH_AUTHORIZED_KEYS names a file, the keys in
it log in too (for the `ssh` program, which runs without a password).
Prints its port, then serves until killed.

usage: sftp_server.py ROOT HOST_KEY_FILE USER PASSWORD
"""
import asyncio
import os
import signal
import sys

import asyncssh


ROOT, KEY_FILE, USER, PASSWORD = sys.argv[1:5]
AUTHORIZED_KEYS = os.environ.get("QZN_TEST_SSH_AUTHORIZED_KEYS") or None


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return username == USER and password == PASSWORD


async def run_exec(process):
    command = process.command or ""
    proc = await asyncio.create_subprocess_exec(
        "/bin/bash", "-c", command, cwd=ROOT, stdin=asyncio.subprocess.DEVNULL,
        stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE, start_new_session=True)

    def kill():
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    async def pump(source, sink):
        while True:
            chunk = await source.read(65536)
            if not chunk:
                return
            sink.write(chunk)
            await sink.drain()

    async def watch():
        try:
            while await process.stdin.read(65536):
                pass
            await process.channel.wait_closed()
        except (asyncssh.SignalReceived, asyncssh.Error, OSError):
            pass
        kill()

    watcher = asyncio.ensure_future(watch())
    try:
        await asyncio.gather(pump(proc.stdout, process.stdout), pump(proc.stderr, process.stderr))
        code = await proc.wait()
    except (asyncssh.Error, OSError):
        kill()
        return
    finally:
        watcher.cancel()
    if not command.startswith("#status-first"):
        process.stdout.write_eof()
    process.exit(code)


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
        process_factory=run_exec,
        encoding=None,
        authorized_client_keys=AUTHORIZED_KEYS,
    )
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()


asyncio.run(main())
