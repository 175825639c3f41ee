#!/usr/bin/env python3
"""usage: bench-fleet.py [BUILD] [--displays 100] [--bridges 4] [--duration 60] [--down 0]
                      [--persistence] [--return-timeout 60] [--keep]

A fleet on this machine: one mosquitto on a free port of 127.0.0.1, DISPLAYS virtual displays
(`vantrel display`, 20x2, each with a trace of what it takes) served by BRIDGES `vantrel bridge`
processes, and a publisher that sends every display a screen (its name, a sequence number and the
send time) once a second for DURATION seconds, then restarts the broker (stopped by its pid,
started again on the same port after DOWN seconds, by default without persistence: it comes back
empty) and sends every display one newest screen as soon as it can. It prints:

- the publish-to-pty latency, p50 and p99: from the publish to the screen's last byte in the
  display's trace (which includes the screen's time on the line at 9600 baud);
- the screens delivered, made stale (a newer screen came before it went: the bridge says how
  many with --verbose), lost (not delivered and not made stale) and garbled (bytes that are no
  whole screen sent);
- the processor time and peak memory (VmHWM) of each bridge, from /proc;
- the time from the broker's return (its port accepts again) until every display shows its
  newest screen, and whether any older screen came after it.

BUILD is the build folder (default build/native of this checkout): the programs are BUILD/cli/vantrel and
mosquitto from PATH or /usr/sbin. The publisher is paho-mqtt (Debian's python3-paho-mqtt; the
script runs itself again under /usr/bin/python3 when the python in PATH lacks it). Every process
it starts is stopped by its pid when it ends, after Ctrl-C or SIGTERM too.
"""

import argparse
import ctypes
import math
import os
import pwd
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

try:
    import paho.mqtt.client as mqtt
except ImportError:
    system_python = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system_python) and os.path.exists(
            system_python):
        os.execv(system_python, [system_python] + sys.argv)
    sys.exit("bench-fleet.py: paho-mqtt is missing (Debian: apt-get install python3-paho-mqtt)")

CLEAR = 0x0C  # <CLS> as the bridge translates it, the clear command of the display's set
SCREEN = re.compile(rb"^(d\d+) n=(\d+) t=(\d+\.\d{3})$")
RECEIVED = re.compile(r"^\s*(\d+\.\d+) received (\d+) bytes?$")
STALE_LOG = re.compile(r"^.*?(d\d+): (\d+) stale screens? dropped")
CALIBRATIONS = 3


class Interrupted(Exception):
    pass


def on_stop_signal(signum, _frame):
    raise Interrupted(signal.Signals(signum).name)


# Each child ends with SIGTERM if this script dies without its clean-up (SIGKILL).
_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def end_with_parent():
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Processes:
    """Every process the benchmark started, each stopped by its pid."""

    def __init__(self):
        self.running = []

    def start(self, args, log_path):
        with open(log_path, "ab") as log:
            process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True,
                                       preexec_fn=end_with_parent)
        self.running.append(process)
        return process

    def stop(self, process, timeout=10):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if process in self.running:
            self.running.remove(process)
        return process.returncode

    def stop_all(self):
        for process in self.running:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        for process in self.running:
            try:
                process.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.running = []


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, ready, timeout, alive=lambda: True, interval=0.02):
    deadline = time.monotonic() + timeout
    while not ready():
        if not alive():
            raise RuntimeError(what + ": the process ended")
        if time.monotonic() > deadline:
            raise RuntimeError(what + ": not within %g s" % timeout)
        time.sleep(interval)


def port_accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Trace:
    """What one display took, read from its trace as it grows: the screens, each with the trace
    times of its first and last byte."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ""
        self.entry_time = None  # the time of the "received" entry whose dump lines follow
        self.segment = None     # [bytes, first time, last time] since the last clear
        self.done = False       # the segment is a whole screen already
        self.screens = []       # (text, first time, last time)
        self.garbled = 0        # segments that never made a whole screen

    def read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        text = self.partial + data.decode("latin-1")
        lines = text.split("\n")
        self.partial = lines.pop()
        for line in lines:
            self.line(line)

    def line(self, line):
        received = RECEIVED.match(line)
        if received:
            self.entry_time = float(received.group(1))
            return
        if line.startswith("         ") and self.entry_time is not None:
            fields = line.split("|", 1)[0].split()
            for byte in bytes(int(b, 16) for b in fields[1:]):
                self.byte(byte, self.entry_time)
            return
        self.entry_time = None

    def byte(self, byte, when):
        if byte == CLEAR:
            self.close()
            self.segment = [bytearray(), when, when]
            self.done = False
            return
        if self.segment is None or self.done:
            self.garbled += 1
            return
        self.segment[0].append(byte)
        self.segment[2] = when
        if self.segment[0] == b"cal" or SCREEN.match(self.segment[0]):
            self.screens.append((bytes(self.segment[0]), self.segment[1], self.segment[2]))
            self.done = True

    def close(self):
        if self.segment is not None and not self.done:
            self.garbled += 1
        self.segment = None


class Publisher:
    """The controller: one paho client that publishes the screens and watches the bridges'
    status and results."""

    def __init__(self, port, base):
        self.base = base
        self.lock = threading.Lock()
        self.connected = threading.Event()
        self.bridge_status = {}
        self.port_status = {}
        self.failed_results = 0
        self.results = 0
        self.client = mqtt.Client(client_id="vantrel-fleet-publisher-%d" % os.getpid(),
                                  clean_session=True)
        self.client.max_inflight_messages_set(0)
        self.client.max_queued_messages_set(0)
        self.client.reconnect_delay_set(min_delay=0.05, max_delay=0.2)
        self.client.on_connect = self.on_connect
        self.client.on_disconnect = lambda *_: self.connected.clear()
        self.client.on_message = self.on_message
        self.client.connect("127.0.0.1", port, keepalive=30)
        self.client.loop_start()

    def on_connect(self, client, _userdata, _flags, rc):
        if rc != 0:
            return
        # paho leaves Nagle's algorithm on: each publish would wait for the last one's
        # acknowledgement.
        client.socket().setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client.subscribe([(self.base + "+/status", 1), (self.base + "+/+/status", 1),
                          (self.base + "+/+/result", 1)])
        self.connected.set()

    def on_message(self, _client, _userdata, message):
        parts = message.topic[len(self.base):].split("/")
        payload = message.payload.decode("utf-8", "replace")
        with self.lock:
            if len(parts) == 2 and parts[1] == "status":
                self.bridge_status[parts[0]] = payload
            elif len(parts) == 3 and parts[2] == "status":
                self.port_status[parts[1]] = payload
            elif len(parts) == 3 and parts[2] == "result":
                self.results += 1
                if not payload.startswith('{"status":0,'):
                    self.failed_results += 1

    def publish(self, topic, text):
        self.client.publish(topic, text, qos=1, retain=True)

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def cpu_and_peak(pid):
    """Processor seconds (user + system) and peak resident memory in MiB of a running process."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    peak = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1]) / 1024
    return cpu, peak


def broker_store(work):
    """A folder for the broker's database. mosquitto started by root runs as the user mosquitto,
    which gets a folder of its own inside the work folder (which it may cross, not read)."""
    store = os.path.join(work, "broker")
    os.mkdir(store, 0o700)
    if os.geteuid() == 0:
        try:
            user = pwd.getpwnam("mosquitto")
        except KeyError:
            return store
        os.chown(store, user.pw_uid, user.pw_gid)
        os.chmod(work, 0o711)
    return store


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, math.ceil(p / 100 * len(ordered)) - 1))
    return ordered[index]


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run(args, processes, work):
    vantrel = os.path.join(args.build, "cli", "vantrel")
    if not os.access(vantrel, os.X_OK):
        sys.exit("bench-fleet.py: no program %s (build it, or give the build folder)" % vantrel)
    mosquitto = shutil.which("mosquitto") or shutil.which("/usr/sbin/mosquitto")
    if not mosquitto:
        sys.exit("bench-fleet.py: mosquitto is missing (Debian: apt-get install mosquitto)")
    names = ["d%03d" % i for i in range(args.displays)]
    groups = [names[b::args.bridges] for b in range(args.bridges)]
    base = "fleet-%d/" % os.getpid()
    cores = os.cpu_count()
    load_start = load_average()
    print("fleet: %d displays (20x2, 9600 baud), %d bridges, %d s at one screen a second each; "
          "%d cores, load %.1f" % (args.displays, args.bridges, args.duration, cores, load_start),
          flush=True)

    # The broker: by default without persistence, so that a restart loses every session and
    # retained message.
    port = free_port()
    config = os.path.join(work, "mosquitto.conf")
    with open(config, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\n" % port)
        if args.tcp_nodelay:
            f.write("set_tcp_nodelay true\n")
        if args.persistence:
            f.write("persistence true\npersistence_location %s/\n" % broker_store(work))
        else:
            f.write("persistence false\n")
    broker_log = os.path.join(work, "mosquitto.log")

    def start_broker():
        broker = processes.start([mosquitto, "-c", config], broker_log)
        wait_for("mosquitto on port %d" % port, lambda: port_accepts(port), 10,
                 lambda: broker.poll() is None)
        return broker

    broker = start_broker()

    # The displays, each on its pty with a link and a trace.
    displays = {}
    traces = {}
    for name in names:
        link = os.path.join(work, name)
        traces[name] = Trace(os.path.join(work, name + ".trace"))
        displays[name] = processes.start(
            [vantrel, "display", "--size", "20x2", "--link", link, "--trace", traces[name].path],
            os.path.join(work, name + ".out"))
    for name in names:
        wait_for("display " + name, lambda: os.path.exists(os.path.join(work, name)), 20,
                 lambda: displays[name].poll() is None)

    # The trace counts from its own start: a few clears written here at known times give each
    # display's offset to this clock (the earliest arrival is the truest).
    written = {name: [] for name in names}
    for _ in range(CALIBRATIONS):
        for name in names:
            fd = os.open(os.path.join(work, name), os.O_WRONLY | os.O_NOCTTY)
            try:
                written[name].append(time.monotonic())
                os.write(fd, b"\x0ccal")
            finally:
                os.close(fd)
        time.sleep(0.05)

    def calibrated():
        for trace in traces.values():
            trace.read()
        return all(len(t.screens) >= CALIBRATIONS for t in traces.values())

    wait_for("the displays' calibration", calibrated, 30, interval=0.1)
    offset = {}
    for name in names:
        cal = [s for s in traces[name].screens if s[0] == b"cal"][:CALIBRATIONS]
        offset[name] = max(w - c[1] for w, c in zip(written[name], cal))
        traces[name].screens = []

    # The bridges.
    bridges = []
    for b, group in enumerate(groups):
        path = os.path.join(work, "bridge%d.conf" % b)
        with open(path, "w") as f:
            f.write("broker = mqtt://127.0.0.1:%d\nbase = %sb%d/\nclient-id = vantrel-fleet-%d-b%d\n"
                    "verbose = true\n" % (port, base, b, os.getpid(), b))
            for name in group:
                f.write("display = %s=%s,9600\n" % (name, os.path.join(work, name)))
        bridges.append(processes.start([vantrel, "bridge", "--config", path],
                                       os.path.join(work, "bridge%d.log" % b)))
    publisher = Publisher(port, base)
    bridge_of = {name: b for b, group in enumerate(groups) for name in group}

    def all_ready():
        with publisher.lock:
            return (sum(1 for v in publisher.bridge_status.values() if v == "online") ==
                    args.bridges and
                    sum(1 for v in publisher.port_status.values() if '"open"' in v) ==
                    args.displays)

    started = time.monotonic()
    wait_for("the bridges online with every port open", all_ready, 60,
             lambda: all(b.poll() is None for b in bridges))
    print("bridges online, every port open, %.2f s after their start" %
          (time.monotonic() - started), flush=True)

    # The minute: screen r of display i at start + r + i/N, spread over each second.
    sent = {name: {} for name in names}  # seq -> (publish time, text)

    def publish(name, seq):
        now = time.monotonic()
        text = "%s n=%04d t=%.3f" % (name, seq, now)
        sent[name][seq] = (now, text.encode())
        publisher.publish("%sb%d/%s/set" % (base, bridge_of[name], name), "<CLS>" + text)

    cpu_before = [cpu_and_peak(b.pid)[0] for b in bridges]
    start = time.monotonic() + 0.2
    late = 0.0
    for r in range(args.duration):
        for i, name in enumerate(names):
            due = start + r + i / len(names)
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            else:
                late = max(late, -wait)
            publish(name, r)

    def newest_shown(seq):
        for trace in traces.values():
            trace.read()
        return all(any(s[0] == sent[n][seq][1] for s in traces[n].screens[-3:]) for n in names)

    last = args.duration - 1
    try:
        wait_for("the updates' last screens", lambda: newest_shown(last), 10, interval=0.1)
    except RuntimeError as e:
        print("note: " + str(e), flush=True)
    minute = time.monotonic() - start
    cpu_minute = [cpu_and_peak(b.pid)[0] - c for b, c in zip(bridges, cpu_before)]
    broker_cpu, broker_peak = cpu_and_peak(broker.pid)

    # The broker restarted; the publisher sends each display its newest screen when it is back.
    processes.stop(broker)
    wait_for("the publisher's disconnection", lambda: not publisher.connected.is_set(), 10)
    if args.down:
        time.sleep(args.down)
    broker = start_broker()
    returned = time.monotonic()
    final = args.duration
    if not publisher.connected.wait(30):
        raise RuntimeError("the publisher did not reconnect within 30 s")
    republished = time.monotonic()
    for name in names:
        publish(name, final)
    published = time.monotonic()
    try:
        # The times come from the traces; the polls only say when to stop waiting.
        wait_for("every display's newest screen after the return", lambda: newest_shown(final),
                 args.return_timeout, interval=0.1)
    except RuntimeError as e:
        print("note: " + str(e), flush=True)
    time.sleep(1)  # anything older that would still come, comes now
    for trace in traces.values():
        trace.read()

    display_usage = [cpu_and_peak(p.pid) for p in displays.values() if p.poll() is None]
    own = resource.getrusage(resource.RUSAGE_SELF)
    dead_bridges = ["b%d" % b for b, p in enumerate(bridges) if p.poll() is not None]
    usage = [cpu_and_peak(p.pid) if p.poll() is None else (float("nan"), float("nan"))
             for p in bridges]
    lifetime = time.monotonic() - started
    publisher.close()
    for b in bridges:
        processes.stop(b)
    stale_said = {name: 0 for name in names}
    for b in range(args.bridges):
        with open(os.path.join(work, "bridge%d.log" % b), errors="replace") as f:
            for line in f:
                m = STALE_LOG.match(line)
                if m and m.group(1) in stale_said:
                    stale_said[m.group(1)] += int(m.group(2))
    dead_displays = [n for n in names if displays[n].poll() is not None]

    # The figures.
    latencies = []        # publish to the screen's last byte at the display
    first_latencies = []  # publish to its first byte: the broker's and the bridge's part
    on_line = []          # first to last byte: the screen's time on the line
    delivered = stale = lost = garbled = duplicates = older_after = 0
    shown_at = []
    for name in names:
        trace = traces[name]
        trace.close()
        garbled += trace.garbled
        by_text = {text: seq for seq, (_, text) in sent[name].items()}
        arrived = {}
        order = []
        for text, first_byte, last_byte in trace.screens:
            seq = by_text.get(text)
            if seq is None:
                garbled += 1
                continue
            order.append(seq)
            if seq in arrived:
                duplicates += 1
                continue
            arrived[seq] = last_byte + offset[name]
            if seq != final:
                latencies.append(arrived[seq] - sent[name][seq][0])
                first_latencies.append(first_byte + offset[name] - sent[name][seq][0])
                on_line.append(last_byte - first_byte)
        delivered += len(arrived)
        missing = [seq for seq in sent[name] if seq not in arrived]
        superseded = [seq for seq in missing if any(s > seq for s in arrived)]
        made_stale = min(len(superseded), stale_said[name])
        stale += made_stale
        lost += len(missing) - made_stale
        if final in arrived:
            shown_at.append(arrived[final] - returned)
            after = order[order.index(final) + 1:]
            older_after += sum(1 for s in after if s < final)

    print("screens published %d: delivered %d, made stale %d, lost %d, garbled %d, "
          "duplicates %d; failed results %d of %d" %
          (sum(len(s) for s in sent.values()), delivered, stale, lost, garbled, duplicates,
           publisher.failed_results, publisher.results))
    ms = lambda values, p: percentile(values, p) * 1000
    print("publish-to-pty latency over the updates, to the screen's last byte: p50 %.1f ms, "
          "p99 %.1f ms, max %.1f ms; to its first byte: p50 %.1f ms, p99 %.1f ms; the %d bytes "
          "on the line at 9600 take %.1f ms (median); the publisher ran up to %.0f ms late" %
          (ms(latencies, 50), ms(latencies, 99), ms(latencies, 100), ms(first_latencies, 50),
           ms(first_latencies, 99), len(sent[names[0]][0][1]) + 1, ms(on_line, 50),
           late * 1000))
    print("bridge  displays  CPU s in the updates' %.1f s  CPU s in all %.0f s  peak RSS MiB" %
          (minute, lifetime))
    for b, (cpu, peak) in enumerate(usage):
        print("b%-6d %-9d %-28.2f %-17.2f %.1f" % (b, len(groups[b]), cpu_minute[b], cpu, peak))
    print("mosquitto until its restart: CPU %.2f s, peak RSS %.1f MiB" % (broker_cpu,
                                                                           broker_peak))
    if display_usage:
        print("the %d displays: CPU %.2f s together, peak RSS %.1f MiB at most; this script "
              "(publisher and trace reader): CPU %.2f s" %
              (len(display_usage), sum(c for c, _ in display_usage),
               max(p for _, p in display_usage), own.ru_utime + own.ru_stime))
    print("broker restart: the publisher was back %.2f s after the return and had published "
          "%d newest screens %.2f s after it" % (republished - returned, len(names),
                                                  published - returned))
    if len(shown_at) == len(names):
        print("every display showed its newest screen %.2f s after the broker's return "
              "(median %.2f s); older screens after it: %d" %
              (max(shown_at), statistics.median(shown_at), older_after))
    else:
        print("after the broker's return %d of %d displays showed their newest screen within "
              "%g s; older screens after it: %d" %
              (len(shown_at), len(names), args.return_timeout, older_after))
    print("load %.1f at the end" % load_average())
    if dead_displays:
        print("displays that ended early: " + " ".join(dead_displays))
    if dead_bridges:
        print("bridges that ended early: " + " ".join(dead_bridges))
    return 0 if (lost == 0 and garbled == 0 and len(shown_at) == len(names) and
                 not dead_displays and not dead_bridges and older_after == 0) else 1


def main():
    parser = argparse.ArgumentParser(
        description="Benchmark a fleet of virtual displays served by vantrel bridge through "
        "one mosquitto.")
    parser.add_argument("build", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                             "build", "native"),
                        help="the build folder (default the checkout's build/native)")
    parser.add_argument("--displays", type=int, default=100)
    parser.add_argument("--bridges", type=int, default=4)
    parser.add_argument("--duration", type=int, default=60,
                        help="seconds of updates, one screen a second to each display")
    parser.add_argument("--down", type=float, default=0,
                        help="seconds the broker stays stopped before it starts again")
    parser.add_argument("--persistence", action="store_true",
                        help="run the broker with persistence: sessions and retained screens "
                        "outlive its restart")
    parser.add_argument("--tcp-nodelay", action="store_true",
                        help="the broker sends each packet at once (TCP_NODELAY), without "
                        "Nagle's wait for the previous one's acknowledgement")
    parser.add_argument("--return-timeout", type=float, default=60,
                        help="how long to wait for the newest screens after the return")
    parser.add_argument("--keep", action="store_true",
                        help="keep the work folder (traces, logs) and print its name")
    args = parser.parse_args()
    if args.displays < 1 or args.bridges < 1 or args.bridges > args.displays or args.duration < 1:
        parser.error("needs at least one display and one bridge, no more bridges than "
                     "displays, and a duration of one second or more")
    for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signum, on_stop_signal)
    processes = Processes()
    work = tempfile.mkdtemp(prefix="vantrel-fleet-")
    status = 1
    try:
        status = run(args, processes, work)
    except Interrupted as e:
        print("bench-fleet.py: stopped by %s" % e, file=sys.stderr)
        status = 130
    except (RuntimeError, OSError) as e:
        print("bench-fleet.py: %s" % e, file=sys.stderr)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        processes.stop_all()
        if args.keep:
            print("work folder: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
