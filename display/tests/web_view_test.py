#!/usr/bin/env python3
"""The display's web view, served by the display program itself: the page and its event stream
follow what a sender writes, bad requests get 400, many watchers are served, a watcher that never
reads holds nothing up, and a browser draws the glass as the PNG snapshot draws it.

    web_view_test.py --display PATH [--chromium PATH] [--pictures DIR]
"""
import argparse
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

DISPLAY = None
CHROMIUM = None
PICTURES = None
# Bounds with a wide margin for a loaded machine: the view publishes within 40 ms of a change.
EVENT_BOUND = 10.0


class Display:
    """vantrel-display with --web on a free port, its device and its address read from its
    first lines."""

    def __init__(self, folder, *options):
        self.snapshot = os.path.join(folder, "screen.png")
        self.process = subprocess.Popen(
            [DISPLAY, "--web", "127.0.0.1:0", "--no-pace", "--snapshot", self.snapshot,
             *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.device = self.url = None
        deadline = time.monotonic() + EVENT_BOUND
        buffered = b""
        while (self.device is None or self.url is None) and time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if not ready:
                continue
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            buffered += chunk
            for line in buffered.decode().splitlines():
                if line.startswith("VANTREL_COM1="):
                    self.device = line.split("=", 1)[1]
                if line.startswith("web view "):
                    self.url = line.split(" ", 2)[2]
        if self.device is None or self.url is None:
            self.stop()
            raise AssertionError(f"the display announced no device or web view: {buffered!r}")
        host_port = self.url.split("//", 1)[1].rstrip("/")
        self.host, port = host_port.rsplit(":", 1)
        self.port = int(port)
        self.sender = os.open(self.device, os.O_WRONLY | os.O_NOCTTY)

    def send(self, data):
        os.write(self.sender, data)

    def stop(self):
        if getattr(self, "sender", None) is not None:
            os.close(self.sender)
            self.sender = None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=EVENT_BOUND)
            self.errors = self.process.stderr.read().decode(errors="replace")
            return status
        finally:
            self.process.stdout.close()
            self.process.stderr.close()


def request(display, raw, timeout=EVENT_BOUND):
    """Sends raw bytes and returns the whole answer."""
    with socket.create_connection((display.host, display.port), timeout=timeout) as connection:
        connection.sendall(raw)
        answer = b""
        while True:
            try:
                chunk = connection.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            answer += chunk
            if b"\r\n\r\n" in answer and b"Content-Length" in answer:
                head, body = answer.split(b"\r\n\r\n", 1)
                length = int(head.split(b"Content-Length: ", 1)[1].split(b"\r\n")[0])
                if len(body) >= length:
                    break
        return answer


def status_of(answer):
    return int(answer.split(b" ", 2)[1])


class EventStream:
    """A watcher of GET /events that reads the states as they come."""

    def __init__(self, display):
        self.connection = socket.create_connection((display.host, display.port),
                                                   timeout=EVENT_BOUND)
        self.connection.sendall(b"GET /events HTTP/1.1\r\nHost: x\r\n\r\n")
        self.buffer = b""

    def next_state(self, deadline):
        while True:
            marker = self.buffer.find(b"data: ")
            end = self.buffer.find(b"\n\n", marker) if marker >= 0 else -1
            if end >= 0:
                data = self.buffer[marker + 6:end]
                self.buffer = self.buffer[end + 2:]
                return json.loads(data.decode())
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            self.connection.settimeout(remaining)
            try:
                chunk = self.connection.recv(65536)
            except socket.timeout:
                return None
            if not chunk:
                return None
            # The chunked encoding's size lines stand between events; the events' own text is
            # found by its markers.
            self.buffer += chunk

    def wait_for_text(self, text, bound=EVENT_BOUND):
        deadline = time.monotonic() + bound
        while True:
            state = self.next_state(deadline)
            if state is None:
                return None
            if text in state["text"]:
                return state

    def close(self):
        self.connection.close()


class WebViewTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vantrel-web-")
        self.display = Display(self.folder)

    def tearDown(self):
        status = self.display.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        self.assertEqual(status, 0, "the display ends with 0 after SIGTERM; it said:\n"
                         + getattr(self.display, "errors", ""))

    def test_a_send_reaches_the_page_with_the_degree_sign_and_the_status(self):
        stream = EventStream(self.display)
        first = stream.next_state(time.monotonic() + EVENT_BOUND)
        self.assertIsNotNone(first, "a watcher gets the screen at once")
        self.assertIn("vantrel display 20x4 on", first["title"])
        self.display.send(b"\x0c21\xdfC\xfe\xc0<b>&")
        state = stream.wait_for_text("21\u00b0C")
        stream.close()
        self.assertIsNotNone(state, "the send reached the page")
        self.assertIn("|<b>&", state["text"], "the text passes as it is, for the page to escape")
        self.assertTrue(any(line.startswith("bytes ") for line in state["status"]))
        self.assertTrue(any(line.startswith("last:") for line in state["status"]))
        self.assertTrue(state["png"].startswith("iVBORw0KGgo"), "a PNG file, in base64")

    def test_the_page_and_the_events_only_else_400(self):
        page = request(self.display, b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertEqual(status_of(page), 200)
        self.assertIn(b'new EventSource("events")', page)
        self.display.send(b"\x0c<script>&")
        stream = EventStream(self.display)
        self.assertIsNotNone(stream.wait_for_text("<script>&"))
        stream.close()
        page = request(self.display, b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertIn(b"|&lt;script&gt;&amp;", page, "the screen's text in the page, escaped")
        self.assertNotIn(b"<script>&", page)
        cases = [
            ("another path", b"GET /screen.png HTTP/1.1\r\nHost: x\r\n\r\n"),
            ("a path outside", b"GET /../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n"),
            ("a write", b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"),
            ("another method", b"DELETE /events HTTP/1.1\r\nHost: x\r\n\r\n"),
            ("no HTTP at all", b"hello there\r\n\r\n"),
            ("a broken request line", b"GET\r\n\r\n"),
        ]
        for name, raw in cases:
            with self.subTest(name):
                answer = request(self.display, raw)
                self.assertTrue(answer.startswith(b"HTTP/1.1 400"), answer[:80])

    def test_many_watchers_all_follow(self):
        # Each watcher is connected once the one before has its first state, so that the test
        # measures watchers being served, not how many connections the listen queue holds while
        # a slow machine accepts them.
        streams = []
        try:
            for index in range(20):
                streams.append(EventStream(self.display))
                self.assertIsNotNone(streams[-1].next_state(time.monotonic() + EVENT_BOUND),
                                     f"watcher {index} gets the screen at once")
            self.display.send(b"\x0cmany watchers")
            for index, stream in enumerate(streams):
                self.assertIsNotNone(stream.wait_for_text("many watchers"), f"watcher {index}")
        finally:
            for stream in streams:
                stream.close()

    def test_a_watcher_that_never_reads_holds_nothing_up(self):
        stalled = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect((self.display.host, self.display.port))
        stalled.sendall(b"GET /events HTTP/1.1\r\nHost: x\r\n\r\n")
        try:
            # Each screen changes the picture, so each event is some kilobytes: the stalled
            # watcher's buffers fill within the first few.
            for count in range(150):
                self.display.send(b"\x0cscreen %d \xff\xdf" % count + bytes([count % 94 + 33]) * 40)
                time.sleep(0.01)
            self.display.send(b"\x0cthe last screen")
            stream = EventStream(self.display)
            self.assertIsNotNone(stream.wait_for_text("the last screen"),
                                 "a reading watcher still follows")
            stream.close()
        finally:
            stalled.close()

    def test_a_browser_draws_the_glass_as_the_png_snapshot(self):
        if not CHROMIUM:
            self.skipTest("no chromium")
        self.display.send(b"\x0cInside 21\xdfC\xfe\xc0\xb1\xb2\xb3 \x7e\x7f \xff <b>&")
        stream = EventStream(self.display)
        self.assertIsNotNone(stream.wait_for_text("21\u00b0C"))
        stream.close()
        os.kill(self.display.process.pid, signal.SIGUSR1)
        deadline = time.monotonic() + EVENT_BOUND
        while not os.path.exists(self.display.snapshot) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.2)  # The snapshot is written whole before the screen is printed.
        width, height = png_size(self.display.snapshot)
        shot = os.path.join(self.folder, "page.png")
        profile = os.path.join(self.folder, "profile")
        result = subprocess.run(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--force-device-scale-factor=1", f"--user-data-dir={profile}",
             f"--window-size={width + 100},{height + 300}",
             f"--screenshot={shot}", self.display.url],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertTrue(os.path.exists(shot), result.stdout.decode(errors="replace")[-2000:])
        glass = os.path.join(self.folder, "glass.png")
        subprocess.run(["convert", shot, "-crop", f"{width}x{height}+0+0", "+repage", glass],
                       check=True)
        if PICTURES:
            os.makedirs(PICTURES, exist_ok=True)
            shutil.copy(shot, os.path.join(PICTURES, "display-web.png"))
        compared = subprocess.run(
            ["compare", "-metric", "AE", "-fuzz", "3%", glass, self.display.snapshot, "null:"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        differing = float(compared.stderr.split()[0])
        self.assertLessEqual(differing, width * height * 0.005,
                             f"{differing} of {width * height} pixels differ")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def main():
    global DISPLAY, CHROMIUM, PICTURES
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", required=True)
    parser.add_argument("--chromium")
    parser.add_argument("--pictures")
    options, rest = parser.parse_known_args()
    DISPLAY, CHROMIUM, PICTURES = options.display, options.chromium, options.pictures
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
