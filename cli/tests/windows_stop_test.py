#!/usr/bin/env python3
"""Writes of vantrel.exe under Wine that nothing takes: a COM port mapped to a pseudo-terminal that
nobody reads, and a raw tcp:// server that accepts and never reads. Each write is long enough
that its own bound is hours away: Ctrl-C must end it at once with status 130 and the count of
bytes sent. A raw send that the server never takes must not end with 0. The helpers are
windows_send_test.py's.

  windows_stop_test.py --wine-run testing/wine-run.sh --wine-prefix DIR --vantrel vantrel.exe

Ctrl-C reaches the program as Wine delivers it: SIGINT to the Wine process becomes the console's
CTRL_C_EVENT for the program's handler. Wine has no such event for SIGTERM (it ends the process
at once), so Windows' equivalents of SIGTERM (Ctrl-Break, the console's close), which the same
handler turns into the same interrupt, are not delivered here.
"""

import argparse
import os
import re
import select
import signal
import socket
import sys
import tempfile
import time

from windows_send_test import Port, Wine, check, failures, program_process

# How long a stopped send may take to end, from the signal to the end of the Wine process: the
# stop itself takes milliseconds, the rest is Wine's exit on a loaded machine. The writes below
# would last minutes without the stop.
STOP_BOUND = 5.0
# 3,000,000 bytes at 1200 baud: 25,000 s on the wire, more than the system's buffers for a
# connection on this machine take in.
TEXT_SIZE = 3_000_000


def await_bytes(readable, what, wait_seconds=180):
    """Waits until readable (a pty master or a socket) has bytes, without reading them. The wait
    is long: the first program in a new Wine prefix waits for the prefix to be made."""
    ready, _, _ = select.select([readable], [], [], wait_seconds)
    check(bool(ready), f"{what}: the send has begun")
    return bool(ready)


def end(started):
    """Ends a program that a failed check leaves running, and Wine's processes of its session."""
    os.killpg(started[0].pid, signal.SIGKILL)
    started[0].wait()


def stop_and_measure(started, what):
    """Sends SIGINT to the program and returns its status, its standard error and the seconds
    until it ended."""
    pid = program_process(started[0].pid)
    check(pid is not None, f"{what}: the program is found")
    signalled = time.monotonic()
    if pid is not None:
        os.kill(pid, signal.SIGINT)
    status, _, err = Wine.finish(started)
    return status, err, time.monotonic() - signalled


def check_interrupted(what, status, err, took):
    match = re.fullmatch(rb"vantrel: interrupted: (\d+) of (\d+) bytes sent\n", err)
    sent = int(match.group(1)) if match else -1
    check(status == 130 and match is not None and int(match.group(2)) == TEXT_SIZE and
          0 < sent < TEXT_SIZE,
          f"{what}: status 130, interrupted: N of {TEXT_SIZE} bytes sent ({status}, {err!r})")
    check(took < STOP_BOUND, f"{what}: Ctrl-C ends the write at once ({took:.2f} s)")
    print(f"     {what}: ended {took:.3f} s after the signal, {sent} bytes sent")


def stalled_server():
    """A listening socket on 127.0.0.1 whose connections take in little and are never read."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    return listener


def test_ctrl_c_ends_a_stalled_com_write(wine, work, text):
    port = Port()
    started = wine.start(["send", "-p", "1", "-b", "1200", "--raw", "-f", text], {1: port.path})
    if not await_bytes(port.master, "a stalled COM port"):
        end(started)
        return
    # The pseudo-terminal fills within moments: the write is then waiting for room.
    time.sleep(1)
    check_interrupted("a stalled COM port", *stop_and_measure(started, "a stalled COM port"))
    port.close()


def test_ctrl_c_ends_a_stalled_network_write(wine, work, text):
    with stalled_server() as listener:
        address = f"tcp://127.0.0.1:{listener.getsockname()[1]}"
        started = wine.start(["send", "--device", address, "-b", "1200", "--raw", "-f", text], {})
        ready, _, _ = select.select([listener], [], [], 180)
        if not ready:
            check(False, "a stalled server: the program connects")
            end(started)
            return
        connection, _ = listener.accept()
        with connection:
            if not await_bytes(connection, "a stalled server"):
                end(started)
                return
            # Both sides' buffers fill within moments: the write is then waiting for room.
            time.sleep(1)
            check_interrupted("a stalled server",
                              *stop_and_measure(started, "a stalled server"))


def test_a_raw_send_that_the_server_never_takes_is_not_0(wine, work, text):
    # The system takes the text in at once, and nothing shows that the server has: neither its
    # hang-up after the client's nor (under Wine) the system's word. The send fails with the
    # count, whether the write itself or the close meets the bound.
    for size in [2000, 40000]:
        what = f"{size} bytes that nobody reads"
        path = os.path.join(work, f"raw-{size}.txt")
        with open(path, "wb") as f:
            f.write(b"r" * size)
        with stalled_server() as listener:
            address = f"tcp://127.0.0.1:{listener.getsockname()[1]}"
            started = wine.start(["send", "--device", address, "-b", "115200", "--raw", "-f", path],
                                 {})
            ready, _, _ = select.select([listener], [], [], 180)
            connection = listener.accept()[0] if ready else None
            status, _, err = Wine.finish(started)
            if connection is not None:
                connection.close()
        check(status == 9 and
              err.startswith(f"vantrel: {address}: write timed out; the port took ".encode()) and
              err.endswith(f" of {size} bytes\n".encode()),
              f"{what}: status 9, write timed out, with the count ({status}, {err!r})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--wine-prefix", required=True)
    parser.add_argument("--vantrel", required=True)
    parser.add_argument("names", nargs="*", help="run only these tests")
    options = parser.parse_args()
    tests = [test_ctrl_c_ends_a_stalled_com_write, test_ctrl_c_ends_a_stalled_network_write,
             test_a_raw_send_that_the_server_never_takes_is_not_0]
    with tempfile.TemporaryDirectory(prefix="vantrel-exe-stop-") as work:
        text = os.path.join(work, "large.txt")
        with open(text, "wb") as f:
            f.write(b"stalled " * (TEXT_SIZE // 8))
        wine = Wine(options, work)
        for test in tests:
            if not options.names or test.__name__ in options.names:
                print(f"-- {test.__name__}")
                test(wine, work, text)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
