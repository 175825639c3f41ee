"""vantrel.Port against real pseudo-terminals and a real ser2net."""

import errno
import os
import subprocess
import sys
import termios
import threading

import pytest

import vantrel


def test_every_byte_value_goes_exactly(pty_pair):
    data = bytes(range(256)) * 4
    with vantrel.Port(pty_pair.device) as port:
        assert port.send_raw(data) == len(data)
        assert port.send_raw(b"") == 0
    assert pty_pair.read_exactly(len(data)) == data
    assert pty_pair.read_waiting() == b""


def test_a_translated_send_is_what_translate_gives(pty_pair):
    text = "<CLS>Load <200><13,10>\u00e9<BL_OFF>"
    with vantrel.Port(pty_pair.device) as port:
        sent = port.send(text)
    expected = vantrel.translate(text)
    assert sent == len(expected)
    assert pty_pair.read_exactly(len(expected)) == expected
    assert pty_pair.read_waiting() == b""


@pytest.mark.parametrize("baud, speed", [(9600, termios.B9600), (115200, termios.B115200),
                                         (1200, termios.B1200), (921600, termios.B921600)])
def test_the_port_goes_at_its_rate_in_8n1(pty_pair, baud, speed):
    with vantrel.Port(pty_pair.device, baud) as port:
        port.send("x")
        _, _, cflag, _, ispeed, ospeed, _ = termios.tcgetattr(pty_pair.master)
        assert (ispeed, ospeed) == (speed, speed)
        assert cflag & termios.CSIZE == termios.CS8
        assert not cflag & (termios.PARENB | termios.CSTOPB)
        assert port.baud == baud


def test_a_port_number_is_the_librarys_mapping(pty_pair, monkeypatch):
    monkeypatch.setenv("VANTREL_COM3", pty_pair.device)
    with vantrel.Port(3) as port:
        assert port.device == f"COM3 ({pty_pair.device})"
        port.send("<CLS>3")
    assert pty_pair.read_exactly(2) == b"\x0c3"


def test_the_device_may_be_a_path_object_or_bytes(pty_pair):
    import pathlib

    for device in (pathlib.Path(pty_pair.device), os.fsencode(pty_pair.device)):
        with vantrel.Port(device) as port:
            port.send_raw(b"p")
    assert pty_pair.read_exactly(2) == b"pp"


@pytest.mark.parametrize("scheme", ["rfc2217", "tcp"])
def test_a_network_port_through_ser2net(pty_pair, ser2net, scheme):
    data = bytes(range(256)) + b"<CLS>"
    with vantrel.Port(ser2net.address(scheme)) as port:
        port.send_raw(data)
        port.send("<CLS>net")
    expected = data + b"\x0cnet"
    assert pty_pair.read_exactly(len(expected)) == expected


@pytest.mark.parametrize(
    "device, baud, error, words",
    [
        (0, 9600, ValueError, "invalid port 0: ports are 1 to 8"),
        (9, 9600, ValueError, "invalid port 9"),
        (2**80, 9600, ValueError, "invalid port 1208925819614629174706176"),
        ("/dev/null", 9601, ValueError, "invalid baud rate 9601: rates are 1200, "),
        ("", 9600, ValueError, "no device"),
        ("/dev/pts/\0", 9600, ValueError, "NUL"),
        (True, 9600, TypeError, "bool"),
        (1.5, 9600, TypeError, ""),
        ("/dev/null", "fast", TypeError, ""),
        ("rfc2217://no port", 9600, OSError, "rfc2217://no port"),
    ],
)
def test_arguments_that_name_no_port_are_refused(device, baud, error, words):
    with pytest.raises(error, match=words):
        vantrel.Port(device, baud)


def refused_address():
    from conftest import free_tcp_port

    return f"tcp://127.0.0.1:{free_tcp_port()}"


@pytest.mark.parametrize(
    "make_device, error, number, words",
    [
        (lambda tmp: str(tmp / "missing"), FileNotFoundError, errno.ENOENT, ": no such device"),
        (lambda tmp: str(tmp), OSError, errno.ENOTTY, ": not a serial device"),
        (lambda tmp: "/dev/null", OSError, errno.ENOTTY, ": not a serial device"),
        (lambda tmp: refused_address(), ConnectionRefusedError, errno.ECONNREFUSED,
         ": cannot connect: Connection refused"),
    ],
)
def test_each_failure_is_its_oserror_with_errno(tmp_path, make_device, error, number, words):
    device = make_device(tmp_path)
    with pytest.raises(error) as raised:
        vantrel.Port(device)
    assert type(raised.value) is error
    assert raised.value.errno == number
    assert str(raised.value) == f"[Errno {number}] {device}{words}"


def test_a_held_port_names_its_holder(pty_pair):
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import sys, vantrel\n"
         "port = vantrel.Port(sys.argv[1])\n"
         "print('holding', flush=True)\n"
         "sys.stdin.read()\n",
         pty_pair.device],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
    )
    try:
        assert holder.stdout.readline() == "holding\n"
        with pytest.raises(OSError) as raised:
            vantrel.Port(pty_pair.device)
        assert raised.value.errno == errno.EBUSY
        assert f"{pty_pair.device}: busy, held by another program: " in str(raised.value)
        assert f"(pid {holder.pid})" in str(raised.value)
    finally:
        holder.stdin.close()
        holder.wait(30)
    # Released with the holder's end.
    with vantrel.Port(pty_pair.device) as port:
        port.send_raw(b"free")
    assert pty_pair.read_exactly(4) == b"free"


def test_a_write_the_port_never_sends_times_out(pty_pair):
    data = b"x" * 4000
    with vantrel.Port(pty_pair.device, 921600) as port:
        # The terminal's output stopped: the driver takes nothing more.
        termios.tcflow(pty_pair.slave, termios.TCOOFF)
        with pytest.raises(TimeoutError) as raised:
            port.send_raw(data)
        assert raised.value.errno == errno.ETIMEDOUT
        assert f"{pty_pair.device}: write timed out; the port took " in str(raised.value)
        termios.tcflow(pty_pair.slave, termios.TCOON)
        pty_pair.read_waiting()
        # The port opens again for the next send, with nothing of the last one left over.
        port.send_raw(b"after")
    assert pty_pair.read_exactly(5) == b"after"


def test_a_closed_port_refuses_sends(pty_pair):
    port = vantrel.Port(pty_pair.device)
    assert not port.closed
    port.close()
    port.close()
    assert port.closed
    with pytest.raises(ValueError, match="closed port"):
        port.send("late")
    assert "closed" in repr(port)
    # The device is free again.
    with vantrel.Port(pty_pair.device) as other:
        other.send("x")


@pytest.mark.parametrize("bad", [None, 5, object(), "\u20ac"])
def test_sends_refuse_what_is_no_text(pty_pair, bad):
    with vantrel.Port(pty_pair.device) as port:
        with pytest.raises((TypeError, ValueError)):
            port.send(bad)
        with pytest.raises((TypeError, ValueError)):
            port.send_raw(bad)
        port.send_raw(b"ok")
    assert pty_pair.read_exactly(2) == b"ok"


def test_four_threads_sending_at_once_through_one_port(pty_pair):
    # Each message is larger than a write's chunk, so that mixed sends would show.
    messages = [bytes([ord("a") + i]) * 200_000 for i in range(4)]
    received = bytearray()
    reading = threading.Thread(
        target=lambda: received.extend(pty_pair.read_exactly(sum(map(len, messages)), 120)))
    reading.start()
    errors = []
    with vantrel.Port(pty_pair.device, 921600) as port:
        def send(message):
            try:
                assert port.send_raw(message) == len(message)
            except BaseException as error:  # noqa: BLE001 - reported below
                errors.append(error)

        senders = [threading.Thread(target=send, args=(m,)) for m in messages]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join()
    reading.join()
    assert errors == []
    # Each message whole, one after another.
    runs = [bytes(received[i:i + 200_000]) for i in range(0, len(received), 200_000)]
    assert sorted(runs) == sorted(messages)


def test_four_threads_with_a_port_each(tmp_path):
    from conftest import PtyPair

    pairs = [PtyPair() for _ in range(4)]
    try:
        errors = []

        def send(pair, index):
            try:
                with vantrel.Port(pair.device, 115200) as port:
                    for _ in range(50):
                        port.send(f"<CLS>thread {index}")
            except BaseException as error:  # noqa: BLE001 - reported below
                errors.append(error)

        threads = [threading.Thread(target=send, args=(p, i)) for i, p in enumerate(pairs)]
        for thread in threads:
            thread.start()
        expected = [f"\x0cthread {i}".encode() * 50 for i in range(4)]
        got = [pair.read_exactly(len(e)) for pair, e in zip(pairs, expected)]
        for thread in threads:
            thread.join()
        assert errors == []
        assert got == expected
    finally:
        for pair in pairs:
            pair.close()
