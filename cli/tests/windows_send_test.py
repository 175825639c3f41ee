#!/usr/bin/env python3
"""Sends of vantrel.exe under Wine through COM ports mapped to pseudo-terminals: the bytes and the
rate that arrive, a missing port, a port that takes nothing (the write's bound), and Ctrl-C in
the middle of a send. Wine does not refuse a second opener of a port, so a held port is tested
by its error codes (windows_cli_test.cpp). Then sends through a real ser2net on 127.0.0.1 that
serves a pseudo-terminal, over RFC 2217 and raw TCP: every byte value, the remote rate, a server
that serves another client, one that never answers, no server, a server killed in the middle of
a send, and Ctrl-C. Then
--follow: standard input through a pipe, line by line, and a file that grows or is truncated;
--watch: a file renamed over.

  windows_send_test.py --wine-run testing/wine-run.sh --wine-prefix DIR --vantrel vantrel.exe
                       --ser2net /usr/sbin/ser2net

Wine's output is captured through files. Ctrl-C reaches the program as Wine delivers it: SIGINT
to the Wine process becomes the console's CTRL_C_EVENT for the program's handler.
"""

import argparse
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import tty

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


class Port:
    """A pseudo-terminal in raw mode, its slave kept open here so that the master never reads
    EIO between the program's opens."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)

    def read(self, expected_length, wait_seconds=10.0, until_quiet=True):
        """Reads until expected_length bytes have come, then (until_quiet) until none comes for
        a while."""
        received = b""
        deadline = time.monotonic() + wait_seconds
        while time.monotonic() < deadline:
            if len(received) >= expected_length and not until_quiet:
                break
            ready, _, _ = select.select([self.master], [], [], 0.3)
            if ready:
                received += os.read(self.master, 65536)
            elif len(received) >= expected_length:
                break
        return received

    def speed(self):
        return termios.tcgetattr(self.slave)[5]

    def read_with_speed(self, expected_length, wait_seconds=30.0):
        """Reads as read does, and returns the bytes with the port's rate when the first came: a
        port server sets the rate for the connection alone and puts its own back afterwards."""
        received = os.read(self.master, 65536) if select.select(
            [self.master], [], [], wait_seconds)[0] else b""
        speed = self.speed()
        return received + self.read(expected_length - len(received)), speed

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Wine:
    def __init__(self, options, work):
        self.options = options
        self.work = work

    def start(self, args, ports, stdin=b""):
        """Starts vantrel.exe with COMn mapped to ports[n] (every other port to nothing). stdin is
        the bytes of its standard input, or a pipe's reading end to give it."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
               "HOME": os.environ.get("HOME", "/root"),
               "VANTREL_WINEPREFIX": self.options.wine_prefix}
        for n in range(1, 9):
            # Where nothing is, in a folder that is not there either: the library opens ports
            # with OPEN_ALWAYS, which would make a file at a path whose folder exists.
            env[f"VANTREL_WINE_COM{n}"] = ports.get(n, os.path.join(self.work, "absent", f"com{n}"))
        files = [tempfile.TemporaryFile() for _ in range(3)]
        if isinstance(stdin, int):
            files[0] = stdin
        else:
            files[0].write(stdin)
            files[0].seek(0)
        process = subprocess.Popen([self.options.wine_run, self.options.vantrel] + args,
                                   stdin=files[0], stdout=files[1], stderr=files[2], env=env,
                                   start_new_session=True)
        return process, files

    @staticmethod
    def finish(started, timeout=120):
        process, files = started
        status = process.wait(timeout=timeout)
        outputs = []
        for f in files[1:]:
            f.seek(0)
            outputs.append(f.read())
        return status, outputs[0], outputs[1]

    def run(self, args, ports, stdin=b""):
        return self.finish(self.start(args, ports, stdin))


def program_process(leader):
    """The pid of the Wine process that runs vantrel.exe, in the session of leader."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                comm = f.read().strip()
            if comm == "vantrel.exe" and os.getsid(int(entry)) == leader:
                return int(entry)
        except OSError:
            continue
    return None


def test_bytes_arrive_at_the_rate(wine, work):
    every_byte = bytes(range(256)) * 8
    text = os.path.join(work, "every-byte.bin")
    with open(text, "wb") as f:
        f.write(every_byte)
    cases = [
        (["send", "-p", "1", "-b", "1200", "<CLS>Hi<13,10>"], b"\x0cHi\r\n", termios.B1200),
        (["send", "-b", "115200", "--raw", "-f", text], every_byte, termios.B115200),
        (["send", "--device", "COM1", "-b", "19200", "--raw", "-"], every_byte, termios.B19200),
    ]
    for args, expected, speed in cases:
        port = Port()
        status, _, err = wine.run(args, {1: port.path}, stdin=every_byte)
        received = port.read(len(expected))
        check(status == 0 and err == b"", f"{args[1:4]}: status 0, nothing said ({status}, {err!r})")
        check(received == expected, f"{args[1:4]}: {len(expected)} bytes arrive exactly "
                                    f"({len(received)} arrived)")
        check(port.speed() == speed, f"{args[1:4]}: the port runs at the rate asked for")
        port.close()


def test_missing_ports(wine, work):
    # Wine registers COM1 to COM8 in the prefix, each with a device of its own: a port there
    # whose device is gone opens, and refuses the line settings. A port that the system does not
    # have is missing, as on Windows.
    cases = [
        (["send", "--device", "COM12", "text"], 5, b"vantrel: COM12: no such device\n"),
        (["send", "--device", "\\\\.\\COM31", "text"], 5,
         b"vantrel: \\\\.\\COM31: no such device\n"),
        (["send", "-p", "3", "text"], 8, b"vantrel: COM3: not a serial device\n"),
    ]
    # A path where nothing is, in a folder that is there: refused, and no file made there (the
    # library opens with OPEN_ALWAYS, which would make one; the command line does not).
    nothing = os.path.join(work, "no-such-device")
    windows_path = "Z:" + nothing.replace("/", "\\")
    cases.append((["send", "--device", windows_path, "text"], 5,
                  f"vantrel: {windows_path}: no such device\n".encode()))
    for args, expected_status, expected_err in cases:
        status, _, err = wine.run(args, {})
        check(status == expected_status and err.startswith(expected_err),
              f"{args[1:3]}: status {expected_status}, {expected_err!r} ({status}, {err!r})")
    check(not os.path.exists(nothing), "a path where nothing is: no file is made there")


def test_a_stalled_port_is_bounded(wine, work):
    # Nothing reads the port: the pseudo-terminal fills and the write waits for room. The text's
    # time on the wire at 115200 is 3.5 s: the send ends by twice that plus a second for each
    # write, and Wine's start.
    port = Port()
    text = os.path.join(work, "long.bin")
    with open(text, "wb") as f:
        f.write(b"x" * 40000)
    start = time.monotonic()
    status, _, err = wine.run(["send", "-p", "1", "-b", "115200", "--raw", "-f", text],
                              {1: port.path})
    took = time.monotonic() - start
    check(status == 9 and b"write timed out; the port took " in err
          and b" of 40000 bytes\n" in err,
          f"a stalled port: status 9, write timed out ({status}, {err!r})")
    check(took < 30, f"a stalled port: the send ends within its bound ({took:.1f} s)")
    port.close()


def test_ctrl_c_ends_a_send(wine, work):
    # 2000 bytes with 5 ms after each: ten seconds of pauses, which Ctrl-C cuts short.
    port = Port()
    started = wine.start(["send", "-p", "1", "-b", "115200", "--byte-delay", "5", "--raw", "-"],
                         {1: port.path}, stdin=b"c" * 2000)
    received = port.read(5, wait_seconds=60, until_quiet=False)
    pid = program_process(started[0].pid)
    check(pid is not None and len(received) >= 5, "Ctrl-C: the send has begun")
    if pid is None:
        Wine.finish(started)
        return
    signalled = time.monotonic()
    os.kill(pid, signal.SIGINT)
    status, _, err = Wine.finish(started)
    took = time.monotonic() - signalled
    received += port.read(0, wait_seconds=2)
    expected = f"vantrel: interrupted: {len(received)} of 2000 bytes sent\n".encode()
    check(status == 130 and err == expected,
          f"Ctrl-C: status 130, {expected!r} ({status}, {err!r})")
    check(took < 3, f"Ctrl-C: the send ends at once ({took:.1f} s)")
    port.close()


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Ser2net:
    """ser2net serving the device at path on 127.0.0.1, over RFC 2217 (rfc2217=True) or raw
    TCP, at 9600 baud until a client sets another rate."""

    def __init__(self, program, work, path, rfc2217):
        self.program = program
        self.config = os.path.join(work, "ser2net.yaml")
        self.path = path
        self.rfc2217 = rfc2217
        self.process = None
        for _ in range(3):
            self.port = free_tcp_port()
            if self.start():
                return
            self.stop()
        raise RuntimeError("ser2net did not listen")

    def start(self):
        accepter = "telnet(rfc2217),tcp" if self.rfc2217 else "tcp"
        with open(self.config, "w") as f:
            f.write(f"connection: &display\n  accepter: {accepter},127.0.0.1,{self.port}\n"
                    f"  connector: serialdev,{self.path},9600n81,local\n")
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([self.program, "-n", "-d", "-c", self.config],
                                        stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        return False

    @property
    def address(self):
        return f"{'rfc2217' if self.rfc2217 else 'tcp'}://127.0.0.1:{self.port}"

    def stop(self, sig=signal.SIGTERM):
        if self.process and self.process.poll() is None:
            self.process.send_signal(sig)
            self.process.wait(timeout=10)


def test_network_ports(wine, work):
    every_byte = bytes(range(256)) * 8
    text = os.path.join(work, "every-byte.bin")
    with open(text, "wb") as f:
        f.write(every_byte)
    # 2048 bytes at 19200 are a second on the line, which the sender waits out before it hangs
    # up: the rate is read while the connection lasts.
    for rfc2217, rate, speed in [(True, "19200", termios.B19200), (True, "1200", termios.B1200),
                                 (False, "19200", termios.B9600)]:
        port = Port()
        server = Ser2net(wine.options.ser2net, work, port.path, rfc2217)
        what = f"{server.address.split(':')[0]} at {rate}"
        started = wine.start(["send", "--device", server.address, "-b", rate, "--raw", "-f", text],
                             {})
        received, seen_speed = port.read_with_speed(len(every_byte))
        status, _, err = Wine.finish(started)
        check(status == 0 and err == b"", f"{what}: status 0, nothing said ({status}, {err!r})")
        check(received == every_byte, f"{what}: every byte value arrives exactly "
                                      f"({len(received)} of {len(every_byte)} arrived)")
        check(seen_speed == speed, f"{what}: the server's port runs at {speed} ({seen_speed})")
        server.stop()
        port.close()


def test_network_failures(wine, work):
    port = Port()
    server = Ser2net(wine.options.ser2net, work, port.path, rfc2217=False)
    # A client of its own keeps the server busy: it turns the sender away.
    holder = socket.create_connection(("127.0.0.1", server.port))
    time.sleep(0.3)
    status, _, err = wine.run(["send", "--device", server.address, "text"], {})
    expected = f"vantrel: {server.address}: busy, the server serves another client\n".encode()
    check(status == 6 and err == expected, f"a busy server: status 6, {expected!r} "
                                           f"({status}, {err!r})")
    holder.close()
    server.stop()
    # A server that takes the connection and never answers the Telnet negotiation: the open
    # gives up after its 5 seconds.
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)
        address = f"rfc2217://127.0.0.1:{silent.getsockname()[1]}"
        start = time.monotonic()
        status, _, err = wine.run(["send", "--device", address, "text"], {})
        took = time.monotonic() - start
    check(status == 13 and err.startswith(f"vantrel: {address}: ".encode()) and took < 20,
          f"a silent server: status 13 within the open's bound ({status}, {err!r}, {took:.1f} s)")
    # Nothing listens: the connection is refused.
    address = f"tcp://127.0.0.1:{free_tcp_port()}"
    status, _, err = wine.run(["send", "--device", address, "text"], {})
    prefix = f"vantrel: {address}: cannot connect: ".encode()
    check(status == 12 and err.startswith(prefix),
          f"no server: status 12, {prefix!r}... ({status}, {err!r})")
    port.close()


def test_network_server_dies_or_is_stopped(wine, work):
    # 3000 bytes at 1200 are 25 s on the line, which the server's port is held to by the
    # sender's pacing of its writes: time for the server to be killed or the send to be stopped.
    for how in ["killed", "Ctrl-C"]:
        port = Port()
        server = Ser2net(wine.options.ser2net, work, port.path, rfc2217=True)
        started = wine.start(["send", "--device", server.address, "-b", "1200", "--raw", "-"],
                             {}, stdin=b"k" * 3000)
        received = port.read(5, wait_seconds=60, until_quiet=False)
        check(len(received) >= 5, f"{how}: the send has begun")
        if how == "killed":
            server.stop(signal.SIGKILL)
            status, _, err = Wine.finish(started)
            check(status == 10 and b": device gone (" in err and b"of 3000 bytes were taken" in err,
                  f"a server killed: status 10, device gone ({status}, {err!r})")
        else:
            pid = program_process(started[0].pid)
            signalled = time.monotonic()
            if pid is not None:
                os.kill(pid, signal.SIGINT)
            status, _, err = Wine.finish(started)
            took = time.monotonic() - signalled
            check(status == 130 and err.startswith(b"vantrel: interrupted: ") and
                  err.endswith(b" of 3000 bytes sent\n"),
                  f"Ctrl-C: status 130, interrupted ({status}, {err!r})")
            check(took < 3, f"Ctrl-C: a network send ends at once ({took:.1f} s)")
            server.stop()
        port.close()


def test_follow(wine, work):
    # Each line arrives before the next is written, through one open of the port; a screen
    # without a newline goes at the pause; the end of the input ends the send with status 0.
    port = Port()
    reading, writing = os.pipe()
    started = wine.start(["send", "-p", "1", "--follow", "-"], {1: port.path}, stdin=reading)
    os.close(reading)
    arrived = []
    for n in range(5):
        line = f"<CLS>reading {n}\n".encode()
        os.write(writing, line)
        arrived.append(port.read(len(line) - 4, wait_seconds=30, until_quiet=False))
    os.write(writing, b"<11>12:00")
    screen = port.read(6, wait_seconds=10, until_quiet=False)
    os.close(writing)
    status, _, err = Wine.finish(started)
    check(arrived == [f"\x0creading {n}\n".encode() for n in range(5)],
          f"--follow: each line arrives as it is written ({arrived!r})")
    check(screen == b"\x0b12:00", f"--follow: a screen without a newline goes ({screen!r})")
    check(status == 0 and err == b"", f"--follow: the input's end ends it ({status}, {err!r})")
    port.close()

    # A file that grows is followed until Ctrl-C, which says what went.
    port = Port()
    log = os.path.join(work, "status.log")
    with open(log, "wb") as f:
        f.write(b"first\n")
    started = wine.start(["send", "-p", "1", "--follow", "--from-start", "-f", log], {1: port.path})
    first = port.read(6, wait_seconds=30, until_quiet=False)
    with open(log, "ab") as f:
        f.write(b"second\n")
    second = port.read(7, wait_seconds=10, until_quiet=False)
    pid = program_process(started[0].pid)
    if pid is not None:
        os.kill(pid, signal.SIGINT)
    status, _, err = Wine.finish(started)
    check(first == b"first\n" and second == b"second\n",
          f"--follow -f: the file's lines, then what it grew by ({first!r}, {second!r})")
    check(status == 130 and err == b"vantrel: interrupted: 13 of 13 bytes sent\n",
          f"--follow -f: Ctrl-C ends it ({status}, {err!r})")
    port.close()


def test_follow_reconnects(wine, work):
    # The port server goes away and comes back on the same port: --reconnect waits for it and
    # sends the lines after, saying when it waited and when it was open again.
    port = Port()
    server = Ser2net(wine.options.ser2net, work, port.path, rfc2217=True)
    reading, writing = os.pipe()
    started = wine.start(["send", "--device", server.address, "--follow", "--reconnect", "-"], {},
                         stdin=reading)
    os.close(reading)
    os.write(writing, b"before\n")
    before = port.read(7, wait_seconds=30, until_quiet=False)
    server.stop(signal.SIGKILL)
    os.write(writing, b"lost\n")  # the port is gone: this piece goes nowhere
    time.sleep(1)
    server.start()
    os.write(writing, b"after\n")
    after = b""
    deadline = time.monotonic() + 30
    while b"after\n" not in after and time.monotonic() < deadline:
        after += port.read(1, wait_seconds=1, until_quiet=False)
        if b"after\n" not in after:
            os.write(writing, b"after\n")
    os.close(writing)
    status, _, err = Wine.finish(started)
    check(before == b"before\n" and after.endswith(b"after\n"),
          f"--reconnect: lines before and after the server's return arrive ({before!r}, {after!r})")
    check(status == 0 and b"waiting for it to come back" in err and b"open again" in err,
          f"--reconnect: it waited and opened again, status 0 ({status}, {err!r})")
    server.stop()
    port.close()


def test_follow_files(wine, work):
    # A followed file is read from its end at the start, and from its start again once it is
    # truncated; a watched file goes whole at the start and when a new one is renamed over it.
    port = Port()
    log = os.path.join(work, "follow.log")
    with open(log, "wb") as f:
        f.write(b"history\n")
    started = wine.start(["send", "-p", "1", "--follow", "-f", log], {1: port.path})
    # The program's start under Wine takes a while: lines are added until one arrives.
    arrived = b""
    deadline = time.monotonic() + 60
    while not arrived and time.monotonic() < deadline:
        with open(log, "ab") as f:
            f.write(b"x\n")
        arrived = port.read(2, wait_seconds=1, until_quiet=False)
    with open(log, "wb") as f:
        f.write(b"t\n")
    truncated = b""
    deadline = time.monotonic() + 30
    while not truncated.endswith(b"t\n") and time.monotonic() < deadline:
        truncated += port.read(1, wait_seconds=1, until_quiet=False)
    pid = program_process(started[0].pid)
    if pid is not None:
        os.kill(pid, signal.SIGINT)
    status, _, err = Wine.finish(started)
    check(arrived == b"x\n" and truncated.endswith(b"t\n") and b"history" not in truncated,
          f"--follow -f: from the end, then from the start after a truncation "
          f"({arrived!r}, {truncated!r})")
    check(status == 130 and b"file truncated\n" in err,
          f"--follow -f: the truncation is said, Ctrl-C ends it ({status}, {err!r})")
    port.close()

    port = Port()
    screen = os.path.join(work, "status.txt")
    with open(screen, "wb") as f:
        f.write(b"<CLS>one")
    started = wine.start(["send", "-p", "1", "--watch", screen], {1: port.path})
    first = port.read(4, wait_seconds=30, until_quiet=False)
    with open(screen + ".new", "wb") as f:
        f.write(b"<CLS>two")
    os.replace(screen + ".new", screen)
    second = port.read(4, wait_seconds=10, until_quiet=False)
    pid = program_process(started[0].pid)
    if pid is not None:
        os.kill(pid, signal.SIGINT)
    status, _, err = Wine.finish(started)
    check(first == b"\x0cone" and second == b"\x0ctwo",
          f"--watch: the file, then the one renamed over it ({first!r}, {second!r})")
    check(status == 130 and err == b"vantrel: interrupted: 8 of 8 bytes sent\n",
          f"--watch: Ctrl-C ends it ({status}, {err!r})")
    port.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--vantrel", required=True)
    parser.add_argument("--ser2net", required=True)
    parser.add_argument("names", nargs="*", help="run only these tests")
    options = parser.parse_args()
    tests = [test_bytes_arrive_at_the_rate, test_missing_ports, test_a_stalled_port_is_bounded,
             test_ctrl_c_ends_a_send, test_network_ports, test_network_failures,
             test_network_server_dies_or_is_stopped, test_follow, test_follow_files,
             test_follow_reconnects]
    with tempfile.TemporaryDirectory(prefix="vantrel-exe-") as work:
        wine = Wine(options, work)
        for test in tests:
            if not options.names or test.__name__ in options.names:
                print(f"-- {test.__name__}")
                test(wine, work)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
