"""The status screen tested against a virtual display: run with pytest."""

import socket

import vantrel

from status_screen import show_status


def test_the_status_screen_shows_host_load_and_memory():
    with vantrel.VirtualDisplay("20x4") as display:
        show_status(display.device)
        rows = display.screen()
        assert rows[0].rstrip() == socket.gethostname()[:20]
        assert rows[1].startswith("load ")
        assert rows[2].startswith("free ") and rows[2].rstrip().endswith(" MiB")
