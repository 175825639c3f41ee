#!/usr/bin/env python3
"""Golden tests of vantrel: runs each case in golden/ and compares its standard output, standard
error and exit status (and, for sends, the bytes that reached the port) with the files beside it.

A case is golden/<name>.args: one invocation of vantrel per line, its arguments split as a shell
would split them. An empty line is an invocation without arguments; a line starting with # is a
comment. Related invocations share one case, run in order.

What a case needs besides, for each of its invocations:
  <name>.stdin         standard input
  <name>.env           VAR=value lines added to the environment
  <name>.unprivileged  run as an ordinary user (as root, as nobody); the file says why

What it expects, written only where it differs from the default:
  <name>.out     standard output                    default: nothing
  <name>.err     standard error                     default: nothing
  <name>.status  the exit status, one line each     default: 0 for every invocation
  <name>.sent    the bytes that arrive at COM1      default: none
In a case of one invocation, .out, .err and .sent hold its bytes exactly. In a case of several,
they hold one section per invocation: a line "$ vantrel ARGS" (ARGS as the .args line has them),
the invocation's bytes, and a line break that the runner adds, so that the next section starts on
a line of its own.

Every port is mapped to a path made here, so no case can reach a real serial port:
  COM1  a free pseudo-terminal
  COM2  a pseudo-terminal held by this runner with flock, as another sender holds a port
  COM3  a path where nothing is
  COM4  a plain file
  COM5  a pseudo-terminal that no ordinary user may open
  COM6 to COM8  paths where nothing is
  COM9 to COM255  paths where nothing is too: the program refuses them, but a fault that let one
                  through must still reach no real port
Outputs name them by @TMP@; pids become @PID@, the maker's address @MAKER_URL@, and COM5's
owner and group, who depend on who runs the cases, "user @COM5_OWNER@ and group @COM5_GROUP@".
@CASES@ in .args and .env is the folder of the cases.

--update rewrites the expected files from what the program does now, and removes those that
hold only the default.

--wine-run runs the Windows program (vantrel.exe) under Wine through testing/wine-run.sh, its
output captured through files. There port n is COMn of the Wine prefix: COM1 a free
pseudo-terminal, COM4 a plain file, the others paths where nothing is. (Wine lets a second
opener have a port, so no case there holds one.) Where Windows differs on
purpose, a case holds <name>.windows<suffix> beside <name><suffix> (.args included), which takes its
place there (an empty one: the default); <name>.linux-only says why a case does not run there.
"""

import argparse
import fcntl
import grp
import os
import pwd
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import tty

# The runner's name while it holds COM2: with a terminal escape in it, which outputs must show
# escaped. The kernel keeps 15 bytes of a name.
HOLDER_NAME = "vantrel\x1b[7mhold"
# The highest number a port name can carry (kHighestPortNumber in serial_port_names.h), not only
# the eight ports the program accepts.
HIGHEST_PORT = 255
STREAMS = (".out", ".err", ".sent")


def make_pty(link, mode, keep_slave=False):
    """A pseudo-terminal in raw mode with its slave reachable as link. Returns the master.

    keep_slave: hold a slave descriptor too (without a lock), so that the master never reports a
    hang-up while bytes that the program wrote are still on their way."""
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    os.chmod(path, mode)
    if not keep_slave:
        os.close(slave)
    os.symlink(path, link)
    return master


def drain(master, expected_length, wait_seconds=5.0, settle_seconds=0.1):
    """Reads what arrived at a master: until expected_length bytes, then whatever follows."""
    received = b""
    deadline = time.monotonic() + wait_seconds
    while True:
        # Once the expected bytes are in, only a short look for extra ones.
        if len(received) < expected_length:
            left = deadline - time.monotonic()
        else:
            left = settle_seconds
        if left < 0:
            break
        ready, _, _ = select.select([master], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the slave side closed and everything was read
            break
        if not chunk:
            break
        received += chunk
    return received


class Fixture:
    windows = False

    def __init__(self, maker_url):
        self.tmp = tempfile.mkdtemp(prefix="vantrel-golden-")
        # An ordinary user may pass through, so that what refuses COM5 is the device itself.
        os.chmod(self.tmp, 0o755)
        self.maker_url = maker_url
        self.com1 = make_pty(os.path.join(self.tmp, "com1"), 0o666, keep_slave=True)
        # The holder takes the lock the sender takes, on a descriptor of its own.
        self.com2_master = make_pty(os.path.join(self.tmp, "com2"), 0o666)
        self.com2_holder = os.open(os.path.join(self.tmp, "com2"), os.O_RDWR | os.O_NOCTTY)
        fcntl.flock(self.com2_holder, fcntl.LOCK_EX)
        with open("/proc/self/comm", "w") as comm:
            comm.write(HOLDER_NAME)
        with open(os.path.join(self.tmp, "com4"), "wb") as plain:
            plain.write(b"not a device\n")
        self.com5 = make_pty(os.path.join(self.tmp, "com5"), 0o000)
        com5 = os.stat(os.path.join(self.tmp, "com5"))
        self.com5_ownership = (f"user {pwd.getpwuid(com5.st_uid).pw_name} and group "
                               f"{grp.getgrgid(com5.st_gid).gr_name}").encode()
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        for name, value in os.environ.items():
            if name.startswith(("ASAN_", "UBSAN_", "LSAN_")):
                self.env[name] = value
        for port in range(1, HIGHEST_PORT + 1):
            self.env[f"VANTREL_COM{port}"] = os.path.join(self.tmp, f"com{port}")

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def expand(self, text, cases_dir):
        return text.replace("@TMP@", self.tmp).replace("@CASES@", cases_dir)

    def normalise(self, data):
        data = data.replace(self.tmp.encode(), b"@TMP@")
        data = data.replace(self.maker_url.encode(), b"@MAKER_URL@")
        data = data.replace(self.com5_ownership, b"user @COM5_OWNER@ and group @COM5_GROUP@")
        return re.sub(rb"\(pid [0-9]+\)", b"(pid @PID@)", data)


class WineFixture(Fixture):
    """The ports of a Wine prefix, for vantrel.exe: COMn is mapped through VANTREL_WINE_COMn."""
    windows = True

    def __init__(self, maker_url, wine_run, wine_prefix):
        self.tmp = tempfile.mkdtemp(prefix="vantrel-golden-")
        self.maker_url = maker_url
        self.wine_run = wine_run
        self.com1 = make_pty(os.path.join(self.tmp, "com1"), 0o666, keep_slave=True)
        with open(os.path.join(self.tmp, "com4"), "wb") as plain:
            plain.write(b"not a device\n")
        self.com5_ownership = b"\0"
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
                    "HOME": os.environ.get("HOME", "/root"), "VANTREL_WINEPREFIX": wine_prefix}
        for port in range(1, 9):
            # wine-run.sh links the prefix's port to the path: the pty itself for COM1. A port
            # where nothing is lies in a folder that is not there either, since the library
            # opens with OPEN_ALWAYS, which would make a file.
            path = os.path.join(self.tmp, f"com{port}")
            if not os.path.exists(path):
                path = os.path.join(self.tmp, "absent", f"com{port}")
            self.env[f"VANTREL_WINE_COM{port}"] = os.path.realpath(path)

    def run(self, command, stdin, env):
        """Runs command under Wine with its output in files: Wine's output through a pipe can
        arrive after the program has ended."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
                tempfile.TemporaryFile() as given:
            given.write(stdin)
            given.seek(0)
            status = subprocess.run([self.wine_run] + command, stdin=given, stdout=out,
                                    stderr=err, env=env, timeout=120).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(command, status, out.read(), err.read())


def platform_file(fixture, base, suffix):
    """The file that holds a case's suffix on the fixture's platform."""
    if fixture.windows and os.path.exists(base + ".windows" + suffix):
        return base + ".windows" + suffix
    return base + suffix


def expected_bytes(fixture, base, suffix):
    path = platform_file(fixture, base, suffix)
    data = read_bytes(path)
    # An empty file of Windows' own stands for the default.
    return None if data == b"" and path != base + suffix else data


def read_bytes(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def invocations_of(fixture, base):
    """The .args lines that are invocations, as written."""
    with open(platform_file(fixture, base, ".args")) as f:
        lines = [line for line in f.read().splitlines() if not line.startswith("#")]
    return lines or [""]


def header(line):
    return f"$ vantrel {line}".rstrip().encode() + b"\n"


def join_sections(lines, parts):
    """One stream of a case: the bytes themselves for one invocation, else headed sections."""
    if len(parts) == 1:
        return parts[0]
    return b"".join(header(line) + part + b"\n" for line, part in zip(lines, parts))


def split_sections(lines, data):
    """The inverse of join_sections, for the lengths to wait for; None when data does not fit."""
    if data is None:
        return [b""] * len(lines)
    if len(lines) == 1:
        return [data]
    parts, at = [], 0
    for i, line in enumerate(lines):
        start = header(line)
        if not data.startswith(start, at):
            return None
        at += len(start)
        end = data.find(b"\n" + header(lines[i + 1]), at) if i + 1 < len(lines) else len(data) - 1
        if end < 0:
            return None
        parts.append(data[at:end])
        at = end + 1
    return parts


def run_case(fixture, vantrel, cases_dir, name):
    """Runs one case; returns {suffix: bytes} of what it produced, or a reason to skip it."""
    base = os.path.join(cases_dir, name)
    if fixture.windows and os.path.exists(base + ".linux-only"):
        with open(base + ".linux-only") as f:
            return "Linux only: " + f.read().strip()
    lines = invocations_of(fixture, base)
    stdin = read_bytes(platform_file(fixture, base, ".stdin")) or b""
    env = dict(fixture.env)
    if os.path.exists(base + ".env"):
        with open(base + ".env") as f:
            for line in f.read().splitlines():
                if line.strip():
                    key, _, value = line.partition("=")
                    env[key] = fixture.expand(value, cases_dir)
    prefix = []
    if os.path.exists(base + ".unprivileged") and os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            return "needs an ordinary user: running as root without setpriv to drop to nobody"
        nobody = pwd.getpwnam("nobody")
        prefix = [setpriv, f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                  "--clear-groups"]
    expected_sent = (split_sections(lines, expected_bytes(fixture, base, ".sent")) or
                     [b""] * len(lines))

    produced = {suffix: [] for suffix in STREAMS}
    statuses = []
    for line, sent_before in zip(lines, expected_sent):
        command = prefix + [vantrel] + shlex.split(fixture.expand(line, cases_dir))
        drain(fixture.com1, 0, settle_seconds=0)  # nothing left over from an earlier run
        if fixture.windows:
            result = fixture.run(command, stdin, env)
        else:
            result = subprocess.run(command, input=stdin, capture_output=True, env=env,
                                    timeout=60)
        if prefix and result.returncode in (126, 127) and result.stderr.startswith(b"setpriv:"):
            return "needs an ordinary user, and nobody cannot run the program from where it lies"
        produced[".out"].append(fixture.normalise(result.stdout))
        produced[".err"].append(fixture.normalise(result.stderr))
        produced[".sent"].append(drain(fixture.com1, len(sent_before)))
        statuses.append(result.returncode)

    outcome = {suffix: join_sections(lines, parts) for suffix, parts in produced.items()}
    # Expectations that are the default are not written down.
    for suffix in STREAMS:
        if not any(produced[suffix]):
            outcome[suffix] = None
    outcome[".status"] = None
    if any(statuses):
        outcome[".status"] = "".join(f"{status}\n" for status in statuses).encode()
    return outcome


def shown(data):
    return "the default" if data is None else repr(data)


def update(fixture, base, suffix, data):
    """Writes what a case produced as its expectation: on Windows only what differs from Linux."""
    if fixture.windows:
        path = base + ".windows" + suffix
        if data == read_bytes(base + suffix):
            if os.path.exists(path):
                os.remove(path)
            return
        data = data or b""
    else:
        path = base + suffix
        if data is None:
            os.remove(path)
            return
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vantrel", required=True, help="the program under test")
    parser.add_argument("--cases", default=os.path.join(os.path.dirname(__file__), "golden"))
    parser.add_argument("--maker-url", required=True, help="the build's maker address")
    parser.add_argument("--update", action="store_true", help="rewrite the expected files")
    parser.add_argument("--wine-run", help="testing/wine-run.sh, to run vantrel.exe under Wine")
    parser.add_argument("--wine-prefix", help="the Wine prefix of the build (with --wine-run)")
    parser.add_argument("names", nargs="*", help="run only these cases")
    options = parser.parse_args()

    cases_dir = os.path.abspath(options.cases)
    names = options.names or sorted(
        f[: -len(".args")] for f in os.listdir(cases_dir)
        if f.endswith(".args") and not f.endswith(".windows.args"))
    if options.wine_run:
        fixture = WineFixture(options.maker_url, options.wine_run, options.wine_prefix)
    else:
        fixture = Fixture(options.maker_url)
    failed = []
    try:
        for name in names:
            produced = run_case(fixture, os.path.abspath(options.vantrel), cases_dir, name)
            if isinstance(produced, str):
                print(f"SKIP {name}: {produced}")
                continue
            base = os.path.join(cases_dir, name)
            mismatches = []
            for suffix, data in produced.items():
                expected = expected_bytes(fixture, base, suffix)
                if expected != data:
                    mismatches.append((suffix, expected, data))
            if options.update:
                for suffix, _, data in mismatches:
                    update(fixture, base, suffix, data)
                print(f"{'UPDATED' if mismatches else 'same   '} {name}")
            elif mismatches:
                failed.append(name)
                print(f"FAIL {name}")
                for suffix, expected, data in mismatches:
                    print(f"  {suffix}: expected {shown(expected)}\n"
                          f"  {' ' * len(suffix)}  got      {shown(data)}")
            else:
                print(f"ok   {name}")
    finally:
        fixture.close()
    if failed:
        print(f"{len(failed)} failed: {' '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
