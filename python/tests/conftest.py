"""What the module's tests share: pseudo-terminals, ser2net serving one, the command-line program.

The module is imported from the build tree (PYTHONPATH, set by the test's registration).
"""

import os
import pathlib
import pty
import signal
import socket
import subprocess
import time
import tty

import pytest

# Generous: the machine may be busy with builds and other tests.
START_TIME = 30.0


class PtyPair:
    """A pseudo-terminal: a sender opens `device`; the test reads what came at `master`."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.device = os.ttyname(self.slave)

    def read_exactly(self, count, timeout=30.0):
        """Reads count bytes, failing when they do not come in time."""
        data = bytearray()
        give_up = time.monotonic() + timeout
        while len(data) < count:
            left = give_up - time.monotonic()
            if left <= 0:
                raise AssertionError(f"{len(data)} of {count} bytes came: {bytes(data[:80])!r}")
            if wait_readable(self.master, left):
                data += os.read(self.master, count - len(data))
        return bytes(data)

    def read_waiting(self):
        """Reads what has come so far, without waiting."""
        data = bytearray()
        while wait_readable(self.master, 0):
            data += os.read(self.master, 65536)
        return bytes(data)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def wait_readable(fd, timeout):
    import select

    readable, _, _ = select.select([fd], [], [], timeout)
    return bool(readable)


@pytest.fixture
def pty_pair():
    pair = PtyPair()
    yield pair
    pair.close()


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _listening_inodes(port):
    local = f"0100007F:{port:04X}"
    inodes = set()
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            if fields[1] == local and fields[3] == "0A":
                inodes.add(fields[9])
    return inodes


class Ser2net:
    """ser2net serving a pseudo-terminal on 127.0.0.1, over RFC 2217 and raw TCP."""

    def __init__(self, device, folder):
        program = os.environ.get("VANTREL_SER2NET", "ser2net")
        self.ports = {"rfc2217": free_tcp_port(), "tcp": free_tcp_port()}
        accepters = {"rfc2217": "telnet(rfc2217),tcp", "tcp": "tcp"}
        config = "".join(
            f"connection: &{name}\n"
            f"  accepter: {accepters[name]},127.0.0.1,{port}\n"
            f"  connector: serialdev,{device},9600n81,local\n"
            for name, port in self.ports.items()
        )
        config_file = folder / "ser2net.yaml"
        config_file.write_text(config)
        # The sanitizer's runtime that a sanitized build preloads into the tests is not for
        # ser2net, which does not start with it.
        environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        self.process = subprocess.Popen(
            [program, "-n", "-c", str(config_file), "-P", str(folder / "ser2net.pid")],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            env=environment,
        )
        give_up = time.monotonic() + START_TIME
        while not self._listening():
            if self.process.poll() is not None or time.monotonic() > give_up:
                self.stop()
                output = self.process.stdout.read().decode(errors="replace")
                raise RuntimeError(f"ser2net did not listen on its ports:\n{output}")
            time.sleep(0.02)

    def _listening(self):
        # Every port listens, through a socket of ser2net's own.
        owned = set()
        fds = pathlib.Path(f"/proc/{self.process.pid}/fd")
        try:
            for fd in fds.iterdir():
                target = os.readlink(fd)
                if target.startswith("socket:["):
                    owned.add(target[8:-1])
        except FileNotFoundError:
            return False
        return all(_listening_inodes(port) & owned for port in self.ports.values())

    def address(self, scheme):
        return f"{scheme}://127.0.0.1:{self.ports[scheme]}"

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@pytest.fixture
def ser2net(pty_pair, tmp_path):
    server = Ser2net(pty_pair.device, tmp_path)
    yield server
    server.stop()


@pytest.fixture(scope="session")
def vantrel_program():
    program = os.environ.get("VANTREL_PROGRAM")
    if not program:
        pytest.skip("VANTREL_PROGRAM names no vantrel program")
    return program
