#!/usr/bin/python3
"""A status screen: the host's name, its load and its free memory, every few seconds.

    status_screen.py /dev/ttyUSB0 [BAUD]
"""

import os
import socket
import sys
import time

import vantrel


def status_text():
    load = os.getloadavg()[0]
    with open("/proc/meminfo") as meminfo:
        fields = dict(line.split(":", 1) for line in meminfo)
    free_mib = int(fields["MemAvailable"].split()[0]) // 1024
    return f"<CLS>{socket.gethostname()[:20]}<POSITION,84>load {load:.2f}<POSITION,104>free {free_mib} MiB"


def show_status(device, baud=9600):
    with vantrel.Port(device, baud) as port:
        port.send(status_text())


if __name__ == "__main__":
    device = sys.argv[1]
    baud = int(sys.argv[2]) if len(sys.argv) > 2 else 9600
    while True:
        show_status(device, baud)
        time.sleep(5)
