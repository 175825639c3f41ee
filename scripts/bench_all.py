#!/usr/bin/env python3
"""The table of scripts/bench-all.sh: each row times a Vantrel command against a peer that does
the same work, in rounds that run the two in turn, and prints the ratio of each round's pair as
minimum, median and maximum (the median is the figure; the spread says how busy the machine was).
The network rows go through a real ser2net on free ports of 127.0.0.1, started here and stopped
by its pid. A peer or a server that is missing gives a row that says so instead of figures.

Environment: VANTREL (the program), SER2NET (default ser2net), ROUNDS (default 21)."""

import os
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import tty

vantrel = os.environ["VANTREL"]
ser2net = shutil.which(os.environ.get("SER2NET", "ser2net")) or shutil.which(
    "/usr/sbin/ser2net")
rounds = int(os.environ.get("ROUNDS", "21"))
MIB = 1 << 20
# pyserial is Debian's python3-serial, for the system's python.
system_python = "/usr/bin/python3"


class Failed(Exception):
    pass


def run_once(command):
    """Wall and processor seconds of one run; Failed with its error when it does not succeed."""
    before, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.perf_counter()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    elapsed, after = time.perf_counter() - start, resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        said = result.stderr.decode(errors="replace").strip().splitlines() or [""]
        raise Failed(f"status {result.returncode}: {said[-1][:160]}")
    return elapsed, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def peak_mib(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise Failed(result.stderr.decode(errors="replace")[-200:])
    return int(result.stderr.decode().split()[-1]) / 1024


def spread(values, scale=1.0, digits=2):
    return "/".join(f"{v * scale:.{digits}f}" for v in
                    (min(values), statistics.median(values), max(values)))


def print_row(what, ours, peer, note=""):
    print(f"| {what} | {ours} | {peer} | {note} |", flush=True)


def paired_row(what, ours, peer, processor=False, count=None):
    """Runs ours and peer in turn, count rounds, and prints their times and the ratios."""
    count = count or rounds
    walls, cpus, ours_ms, peer_ms, failures = [], [], [], [], 0
    try:
        run_once(ours), run_once(peer)  # warm the caches; not counted
    except Failed as error:
        print_row(what, "", "", f"not measured: {error}")
        return
    for _ in range(count):
        try:
            a, b = run_once(ours), run_once(peer)
        except Failed:
            failures += 1
            continue
        ours_ms.append(a[0] * 1000)
        peer_ms.append(b[0] * 1000)
        walls.append(a[0] / b[0])
        if b[1] > 0:
            cpus.append(a[1] / b[1])
    if not walls:
        print_row(what, "", "", f"not measured: all {count} rounds failed")
        return
    note = f"wall ratio {spread(walls)}"
    if processor and cpus:
        note += f"; processor ratio {spread(cpus)}"
    if failures:
        note += f"; {failures} of {count} rounds failed"
    print_row(what, f"{spread(ours_ms, digits=1)} ms", f"{spread(peer_ms, digits=1)} ms", note)


def missing_row(what, reason):
    print_row(what, "", "", f"not measured: {reason}")


def write_file(path, line, size):
    with open(path, "wb") as f:
        f.write((line * (size // len(line) + 1))[:size])


class DrainedPty:
    """A pseudo-terminal in raw mode whose master cat reads as fast as it comes."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.drain = subprocess.Popen(["cat"], stdin=self.master, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)

    def close(self):
        os.close(self.slave)
        self.drain.wait()
        os.close(self.master)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[3] == "0A" and int(fields[1].split(":")[1], 16) == port:
                        return True
        except OSError:
            pass
    return False


class Ser2net:
    """ser2net serving devices on free ports of 127.0.0.1: (accepter, device, settings) each."""

    def __init__(self, folder, ports):
        self.ports = [free_port() for _ in ports]
        config = os.path.join(folder, "ser2net.yaml")
        with open(config, "w") as f:
            for i, ((accepter, device, settings), port) in enumerate(zip(ports, self.ports)):
                f.write(f"connection: &port{i}\n  accepter: {accepter},127.0.0.1,{port}\n"
                        f"  connector: serialdev,{device},{settings},local\n")
        self.process = subprocess.Popen([ser2net, "-n", "-c", config, "-P",
                                         os.path.join(folder, "ser2net.pid")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        give_up = time.monotonic() + 10
        while not all(listening(p) for p in self.ports):
            if self.process.poll() is not None or time.monotonic() > give_up:
                self.stop()
                raise Failed("ser2net did not listen")
            time.sleep(0.02)

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()


def sh(command):
    return ["sh", "-c", command]


def main():
    print(f"Vantrel against its peers on this machine: {os.cpu_count()} cores, {rounds} rounds a "
          f"row, each running the two commands in turn; times and ratios are min/median/max.")
    print("| What | Vantrel | Peer | Ratio Vantrel / peer |")
    print("|---|---|---|---|", flush=True)
    socat = shutil.which("socat")
    has_pyserial = os.path.exists(system_python) and subprocess.run(
        [system_python, "-c", "import serial"], stderr=subprocess.DEVNULL).returncode == 0

    with tempfile.TemporaryDirectory(prefix="vantrel-bench-all-") as folder:
        local, rfc2217, raw_9600, raw_115200, tcp = (DrainedPty() for _ in range(5))
        server, server_missing = None, ""
        try:
            if ser2net:
                try:
                    server = Ser2net(folder, [
                        ("tcp", tcp.path, "9600n81"),
                        ("telnet(rfc2217),tcp", rfc2217.path, "9600n81"),
                        ("tcp", raw_9600.path, "9600n81"),
                        ("tcp", raw_115200.path, "115200n81"),
                    ])
                except Failed as error:
                    server_missing = str(error)
            else:
                server_missing = "ser2net is not installed"

            # Network rows.
            what = "short `tcp://` send through ser2net vs `printf \\| socat -u - TCP:`"
            if not server:
                missing_row(what, server_missing)
            elif not socat:
                missing_row(what, "socat is not installed")
            else:
                address = f"127.0.0.1:{server.ports[0]}"
                paired_row(what, [vantrel, "send", "--device", f"tcp://{address}", "hello"],
                           sh(f"printf hello | {socat} -u - TCP:{address}"))
            for baud, raw_port in ((9600, 2), (115200, 3)):
                what = f"short `rfc2217://` send at {baud} vs `printf \\| socat -u - TCP:` (raw)"
                if not server:
                    missing_row(what, server_missing)
                elif not socat:
                    missing_row(what, "socat is not installed")
                else:
                    paired_row(what, [vantrel, "send", "-b", str(baud), "--device",
                                      f"rfc2217://127.0.0.1:{server.ports[1]}", "hello"],
                               sh(f"printf hello | {socat} -u - TCP:127.0.0.1:{server.ports[raw_port]}"))

            # Local rows.
            paired_row("short local send vs `sh -c 'printf hello > PTY'`",
                       [vantrel, "send", "--device", local.path, "hello"],
                       sh(f"printf hello > {local.path}"), processor=True)

            big = os.path.join(folder, "display.txt")
            write_file(big, b"<CLS>Temperature 21.5 C<QDA_LINE2>Humidity 40 %<13,10>\n", 16 * MIB)
            send_raw = [vantrel, "send", "--raw", "--device", local.path, "-f", big]
            dd = ["dd", f"if={big}", f"of={local.path}", "bs=64k", "status=none"]
            paired_row("16 MiB `send --raw -f` to a drained pty vs `dd bs=64k`", send_raw, dd,
                       processor=True, count=min(rounds, 11))
            try:
                ours, peer = peak_mib(send_raw), peak_mib(dd)
                print_row("peak memory of that send vs dd's", f"{ours:.1f} MiB", f"{peer:.1f} MiB",
                          f"{ours / peer:.1f}")
            except Failed as error:
                missing_row("peak memory of that send vs dd's", error)

            dense = os.path.join(folder, "dense.txt")
            write_file(dense, b"<65,66><CLS>x", 16 * MIB)
            paired_row("`translate -o raw` of 16 MiB dense with codes vs `tr a b`",
                       sh(f"exec {vantrel} translate -o raw -f {dense} > /dev/null"),
                       sh(f"exec tr a b < {dense} > /dev/null"), processor=True,
                       count=min(rounds, 11))

            lines = os.path.join(folder, "lines.txt")
            with open(lines, "w") as f:
                f.writelines(f"line {i}\n" for i in range(10000))
            paired_row("`--follow`, 10,000 lines vs a shell `while read` loop",
                       sh(f"exec {vantrel} send --follow --device {local.path} - < {lines}"),
                       sh(f"while IFS= read -r l; do printf '%s\\n' \"$l\" > {local.path}; "
                          f"done < {lines}"), count=min(rounds, 5))

            what = "short send vs pyserial"
            if not has_pyserial:
                missing_row(what, "pyserial (python3-serial) is not installed")
            else:
                paired_row(what, [vantrel, "send", "--device", local.path, "hello"],
                           [system_python, "-c", "import serial, sys; s = serial.Serial(sys.argv[1],"
                            " 9600); s.write(b'hello'); s.flush(); s.close()", local.path])
            what = "short `rfc2217://` send vs pyserial's rfc2217, at 115200"
            if not has_pyserial:
                missing_row(what, "pyserial (python3-serial) is not installed")
            elif not server:
                missing_row(what, server_missing)
            else:
                address = f"127.0.0.1:{server.ports[1]}"
                # ser2net answers SET-CONTROL otherwise than pyserial waits for: without
                # ign_set_control pyserial gives up on its open.
                paired_row(what, [vantrel, "send", "-b", "115200", "--device",
                                  f"rfc2217://{address}", "hello"],
                           [system_python, "-c", "import serial, sys; s = serial.serial_for_url("
                            "sys.argv[1], 115200); s.write(b'hello'); s.flush(); s.close()",
                            f"rfc2217://{address}?ign_set_control"])
        finally:
            if server:
                server.stop()
            for pty in (local, rfc2217, raw_9600, raw_115200, tcp):
                pty.close()


if __name__ == "__main__":
    sys.exit(main())
