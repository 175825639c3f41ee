#!/usr/bin/env python3
"""The measurements of scripts/bench-cli.sh, which builds what they run and names it in the
environment: VANTREL (the program) and SEND_MEMORY (library/bench/send_memory)."""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import tty

RUNS = int(os.environ.get("BENCH_RUNS", "21"))
MIB = 1 << 20
vantrel, send_memory = os.environ["VANTREL"], os.environ["SEND_MEMORY"]


def write_file(path, line, size):
    with open(path, "wb") as f:
        f.write((line * (size // len(line) + 1))[:size])


def seconds(command):
    """The wall time and the processor time (user and system) of one run of command; a command
    whose last word starts with "<" reads that file as its standard input."""
    stdin = None
    if command[-1].startswith("<"):
        command, stdin = command[:-1], open(command[-1][1:], "rb")
    before, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.perf_counter()
    result = subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if stdin is not None:
        stdin.close()
    elapsed, after = time.perf_counter() - start, resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed: {result.stderr.decode()}")
    processor = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return elapsed, processor


def peak_mib(command, stdout=subprocess.DEVNULL):
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=stdout,
                            stderr=subprocess.PIPE, check=True)
    return int(result.stderr.decode().split()[-1]) / 1024


with tempfile.TemporaryDirectory(prefix="vantrel-bench-") as folder:
    plain = os.path.join(folder, "plain.txt")
    display = os.path.join(folder, "display.txt")
    display_100 = os.path.join(folder, "display-100.txt")
    write_file(plain, b"The quick brown fox jumps over the lazy dog, 0123456789.\n", 16 * MIB)
    line = b"<CLS>Temperature 21.5 C<QDA_LINE2>Humidity 40 %<13,10>\n"
    write_file(display, line, 16 * MIB)
    write_file(display_100, line, 100 * MIB)

    master, slave = os.openpty()
    tty.setraw(slave)
    device = os.ttyname(slave)
    drain = subprocess.Popen(["cat"], stdin=master, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    commands = {
        "dd": ["dd", f"if={display}", f"of={device}", "bs=64k", "status=none"],
        "send, plain text": [vantrel, "send", "--device", device, "-f", plain],
        "send, display text": [vantrel, "send", "--device", device, "-f", display],
        "send --raw, display text": [vantrel, "send", "--raw", "--device", device, "-f", display],
        "translate -o raw, display text": [vantrel, "translate", "-o", "raw", "-f", display],
        "tr a b": ["tr", "a", "b", "<" + display],
    }
    # Each round runs every command once, so that the ratios compare runs made close together
    # on a machine whose load comes and goes.
    rounds = []
    for _ in range(RUNS):
        rounds.append({name: seconds(command) for name, command in commands.items()})

    def median(name, part):
        return statistics.median(r[name][part] for r in rounds)

    def ratio(name, part):
        return statistics.median(r[name][part] / r["dd"][part] for r in rounds)

    print(f"Time, 16 MiB into a drained pseudo-terminal (medians of {RUNS} rounds):")
    print(f"  {'':26} {'wall':>9}  {'x dd':>5}  {'processor':>9}  {'x dd':>5}")
    for name in commands:
        print(f"  {name:26} {median(name, 0) * 1000:6.1f} ms  {ratio(name, 0):5.2f}  "
              f"{median(name, 1) * 1000:6.1f} ms  {ratio(name, 1):5.2f}")

    print("Peak memory (maximum resident set):")
    runs = [
        ("translate -o raw, plain text", [vantrel, "translate", "-o", "raw", "-f", plain], 16),
        ("translate -o raw, display text", [vantrel, "translate", "-o", "raw", "-f", display], 16),
        ("send, display text", [vantrel, "send", "--device", device, "-f", display], 16),
        ("translate -o hex, display text", [vantrel, "translate", "-o", "hex", "-f", display_100],
         100),
    ]
    for name, command, size in runs:
        peak = peak_mib(command)
        print(f"  {name:32} {size:4} MiB in: peak {peak:6.1f} MiB, "
              f"{peak - size:5.1f} MiB beyond the input, {peak / size:.2f} x the input")

    # The rows of the goals: what | vantrel | peer | ratio (of the medians of the rounds' ratios).
    def row(what, name, peer, part=0):
        ratio = statistics.median(r[name][part] / r[peer][part] for r in rounds)
        print(f"{what} | {median(name, part) * 1000:.1f} ms | {median(peer, part) * 1000:.1f} ms "
              f"| {ratio:.2f}")

    print("what | vantrel | peer | ratio")
    row("16 MiB send --raw -f to a drained pty vs dd bs=64k, wall", "send --raw, display text", "dd")
    row("16 MiB send -f (translated) vs dd bs=64k, wall", "send, display text", "dd")
    row("16 MiB translate -o raw vs tr a b, wall", "translate -o raw, display text", "tr a b")
    row("16 MiB translate -o raw vs tr a b, processor", "translate -o raw, display text", "tr a b",
        1)
    send_peak = peak_mib(commands["send --raw, display text"])
    dd_peak = peak_mib(commands["dd"])
    print(f"peak memory of 16 MiB send --raw vs dd | {send_peak:.1f} MiB | {dd_peak:.1f} MiB "
          f"| {send_peak / dd_peak:.2f}")
    send_peak = peak_mib(commands["send, display text"][:-1] + [display_100])
    print(f"peak memory of 100 MiB send (translated) vs dd | {send_peak:.1f} MiB | {dd_peak:.1f} MiB "
          f"| {send_peak / dd_peak:.2f}")

    os.close(slave)
    drain.wait()
    os.close(master)

print("SER_SEND_BV:", subprocess.run([send_memory, "64"], check=True, capture_output=True,
                                     text=True).stdout.strip())
