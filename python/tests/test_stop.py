"""Ctrl-C during a send: KeyboardInterrupt within half a second, saying how much went."""

import os
import select
import signal
import threading
import time

import vantrel

# The bound the module keeps: a stop ends a send this soon.
STOP_BOUND = 0.5


def interrupt_once_underway(master, signalled_at):
    """Sends SIGINT to this process once the send's first bytes have reached the terminal."""
    select.select([master], [], [], 60)
    signalled_at.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)


def test_ctrl_c_ends_a_stalled_send(pty_pair):
    data = bytes(range(256)) * 4096  # 1 MiB: hours of deadline at 9600, far beyond what a pty holds
    with vantrel.Port(pty_pair.device, 9600) as port:
        signalled_at = []
        # Nothing reads the terminal: once it is full the send waits on a stalled port.
        interrupter = threading.Thread(
            target=interrupt_once_underway, args=(pty_pair.master, signalled_at))
        interrupter.start()
        try:
            port.send_raw(data)
        except KeyboardInterrupt as stop:
            stopped_at = time.monotonic()
            interrupted = stop
        else:
            raise AssertionError("the send ended without the stop")
        finally:
            interrupter.join()
        assert stopped_at - signalled_at[0] < STOP_BOUND
        assert interrupted.total == len(data)
        assert 0 < interrupted.sent < len(data)

        # What came is the start of the text; the next send follows it with nothing of the rest.
        came = pty_pair.read_waiting()
        assert came == data[: len(came)]
        assert port.send_raw(b"after") == 5
        assert pty_pair.read_exactly(5) == b"after"
        assert pty_pair.read_waiting() == b""


def test_ctrl_c_while_another_thread_holds_the_port(pty_pair):
    # A send that waits for another thread's send to end is stopped at once and sends nothing.
    data = b"y" * (1 << 20)
    with vantrel.Port(pty_pair.device, 9600) as port:
        first_failed = []

        def first():
            try:
                port.send_raw(data)
            except OSError as error:
                first_failed.append(error)

        sending = threading.Thread(target=first)
        sending.start()
        select.select([pty_pair.master], [], [], 60)
        signalled_at = []
        timer = threading.Thread(
            target=lambda: (time.sleep(0.05), signalled_at.append(time.monotonic()),
                            os.kill(os.getpid(), signal.SIGINT)))
        timer.start()
        try:
            port.send_raw(b"second")
        except KeyboardInterrupt as stop:
            stopped_at = time.monotonic()
            assert stop.sent == 0 and stop.total == 6
        else:
            raise AssertionError("the send ended without the stop")
        finally:
            timer.join()
        assert stopped_at - signalled_at[0] < STOP_BOUND
        # The first send goes on, and ends when the terminal is read.
        received = pty_pair.read_exactly(len(data), 120)
        sending.join()
        assert first_failed == []
        assert received == data
        assert b"second" not in pty_pair.read_waiting()
