"""vantrel.VirtualDisplay: the display module in the process, fed by a real send."""

import errno
import os

import pytest

import vantrel

CASES = [
    # command set, size, text, rows, cursor, last commands
    ("vantrel", "20x4", "<CLS>Hello<POSITION,84>World",
     ["Hello", "World", "", ""], (1, 5), ["clear", "position"]),
    ("vantrel", "16x2", "<CLS>0123456789ABCDEFwrap<BACKSPACE>",
     ["0123456789ABCDEF", "wra"], (1, 3), ["clear", "backspace"]),
    ("mtxorb", "20x4", "<254,88>Load<254,71,3,2>0.42<254,84>",
     ["Load", "  0.42", "", ""], (1, 6), ["clear", "position", "blinking block cursor off"]),
]


@pytest.mark.parametrize("command_set, size, text, rows, cursor, commands", CASES)
def test_the_screen_shows_what_a_send_drew(command_set, size, text, rows, cursor, commands):
    with vantrel.VirtualDisplay(size, command_set) as display:
        with vantrel.Port(display.device) as port:
            port.send(text)
            # No wait: what the send wrote is on the screen that the next call reads.
            assert [row.rstrip() for row in display.screen()] == rows
        columns = int(size.split("x")[0])
        assert all(len(row) == columns for row in display.screen())
        assert display.cursor == cursor
        assert display.last_commands[-len(commands):] == commands
        assert display.bytes_received == len(vantrel.translate(text))


def test_sends_in_a_row_are_each_on_the_screen_at_once():
    with vantrel.VirtualDisplay() as display, vantrel.Port(display.device) as port:
        for count in range(200):
            port.send(f"<CLS>count {count}")
            assert display.screen()[0].rstrip() == f"count {count}"


def test_a_large_send_is_read_while_it_goes():
    # More than a terminal holds: the display reads on its own while the program sends.
    text = "<CLS>" + "x" * 300_000 + "<CLS>end"
    with vantrel.VirtualDisplay() as display:
        vantrel.Port(display.device, 921600).send(text)
        assert display.screen()[0].rstrip() == "end"


def test_snapshots_as_text_and_png(tmp_path):
    with vantrel.VirtualDisplay("16x2") as display:
        vantrel.Port(display.device).send("<CLS>Snap")
        display.snapshot(str(tmp_path / "screen.txt"))
        display.snapshot(str(tmp_path / "screen.png"))
        with pytest.raises(OSError, match="no-such-folder"):
            display.snapshot(str(tmp_path / "no-such-folder" / "screen.txt"))
    frame = (tmp_path / "screen.txt").read_text()
    assert "|Snap            |" in frame or "Snap" in frame.splitlines()[1]
    png = (tmp_path / "screen.png").read_bytes()
    assert png.startswith(b"\x89PNG\r\n\x1a\n")


def test_the_device_is_a_terminal_that_goes_with_the_display():
    display = vantrel.VirtualDisplay()
    device = display.device
    assert os.path.exists(device)
    display.close()
    display.close()
    assert display.closed
    with pytest.raises(OSError):
        vantrel.Port(device)
    # The screen stays readable.
    assert len(display.screen()) == 4


@pytest.mark.parametrize("size, command_set, words", [
    ("21x4", "vantrel", "unsupported size 21x4; choose one of 16x2, 20x2, 20x4, 40x2, 40x4"),
    ("20x4", "nosuch", "unknown command set nosuch; choose one of vantrel, "),
])
def test_unknown_sizes_and_command_sets_are_refused(size, command_set, words):
    with pytest.raises(ValueError, match=words):
        vantrel.VirtualDisplay(size, command_set)
