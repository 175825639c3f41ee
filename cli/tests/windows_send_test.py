#!/usr/bin/env python3
"""Sends of vantrel.exe under Wine through COM ports mapped to pseudo-terminals: the bytes and the
rate that arrive, a missing port, a port that takes nothing (the write's bound), and Ctrl-C in
the middle of a send. Wine does not refuse a second opener of a port, so a held port is tested
by its error codes (windows_cli_test.cpp).

  windows_send_test.py --wine-run testing/wine-run.sh --wine-prefix DIR --vantrel vantrel.exe

Wine's output is captured through files. Ctrl-C reaches the program as Wine delivers it: SIGINT
to the Wine process becomes the console's CTRL_C_EVENT for the program's handler.
"""

import argparse
import os
import select
import signal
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

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Wine:
    def __init__(self, options, work):
        self.options = options
        self.work = work

    def start(self, args, ports, stdin=b""):
        """Starts vantrel.exe with COMn mapped to ports[n] (every other port to nothing)."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
               "HOME": os.environ.get("HOME", "/root"),
               "VANTREL_WINEPREFIX": self.options.wine_prefix}
        for n in range(1, 9):
            # Where nothing is, in a folder that is not there either: the library opens ports
            # with OPEN_ALWAYS, which would make a file at a path whose folder exists.
            env[f"VANTREL_WINE_COM{n}"] = ports.get(n, os.path.join(self.work, "absent", f"com{n}"))
        files = [tempfile.TemporaryFile() for _ in range(3)]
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
    for args, expected_status, expected_err in cases:
        status, _, err = wine.run(args, {})
        check(status == expected_status and err.startswith(expected_err),
              f"{args[1:3]}: status {expected_status}, {expected_err!r} ({status}, {err!r})")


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
    check(status == 9 and b"write timed out;" in err and b"of 40000 bytes were taken" in err,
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--vantrel", required=True)
    parser.add_argument("names", nargs="*", help="run only these tests")
    options = parser.parse_args()
    tests = [test_bytes_arrive_at_the_rate, test_missing_ports, test_a_stalled_port_is_bounded,
             test_ctrl_c_ends_a_send]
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
