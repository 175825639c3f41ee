#!/usr/bin/env python3
"""Golden tests of vantrel: runs each case in golden/ and compares its standard output, standard
error and exit status (and, for sends, the bytes that reached the port) with the files beside it.

A case is golden/<name>.args (the arguments, split as a shell would) and, where it needs them,
<name>.stdin (standard input), <name>.env (VAR=value lines added to the environment) and
<name>.unprivileged (run as an ordinary user: as root, the case runs as nobody). Expected:
<name>.out, <name>.err, <name>.status, and <name>.sent for the bytes that arrive at COM1.

Every port is mapped to a path made here, so no case can reach a real serial port:
  COM1  a free pseudo-terminal
  COM2  a pseudo-terminal held by this runner with flock, as another sender holds a port
  COM3  a path where nothing is
  COM4  a plain file
  COM5  a pseudo-terminal that no ordinary user may open
  COM6 to COM8  paths where nothing is
Outputs name them by @TMP@; pids become @PID@ and the maker's address @MAKER_URL@.

--update rewrites the expected files from what the program does now.
"""

import argparse
import fcntl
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

HOLDER_NAME = "vantrel-holder"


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
    def __init__(self, maker_url):
        self.tmp = tempfile.mkdtemp(prefix="vantrel-golden-")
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
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        for name, value in os.environ.items():
            if name.startswith(("ASAN_", "UBSAN_", "LSAN_")):
                self.env[name] = value
        for port in range(1, 9):
            self.env[f"VANTREL_COM{port}"] = os.path.join(self.tmp, f"com{port}")

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def expand(self, text, cases_dir):
        return text.replace("@TMP@", self.tmp).replace("@CASES@", cases_dir)

    def normalise(self, data):
        data = data.replace(self.tmp.encode(), b"@TMP@")
        data = data.replace(self.maker_url.encode(), b"@MAKER_URL@")
        return re.sub(rb"\(pid [0-9]+\)", b"(pid @PID@)", data)


def run_case(fixture, vantrel, cases_dir, name):
    """Runs one case; returns {suffix: bytes} of what it produced, or a reason to skip it."""
    base = os.path.join(cases_dir, name)
    with open(base + ".args") as f:
        args = shlex.split(fixture.expand(f.read(), cases_dir))
    stdin = b""
    if os.path.exists(base + ".stdin"):
        with open(base + ".stdin", "rb") as f:
            stdin = f.read()
    env = dict(fixture.env)
    if os.path.exists(base + ".env"):
        with open(base + ".env") as f:
            for line in f.read().splitlines():
                if line.strip():
                    key, _, value = line.partition("=")
                    env[key] = fixture.expand(value, cases_dir)
    command = [vantrel] + args
    if os.path.exists(base + ".unprivileged") and os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            return "needs an ordinary user: running as root without setpriv to drop to nobody"
        nobody = pwd.getpwnam("nobody")
        command = [setpriv, f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                   "--clear-groups"] + command
    expected_sent = None
    if os.path.exists(base + ".sent"):
        with open(base + ".sent", "rb") as f:
            expected_sent = f.read()
    drain(fixture.com1, 0, settle_seconds=0)  # nothing left over from an earlier case
    result = subprocess.run(command, input=stdin, capture_output=True, env=env, timeout=60)
    if command[0] != vantrel and result.returncode in (126, 127) and \
            result.stderr.startswith(b"setpriv:"):
        return "needs an ordinary user, and nobody cannot run the program from where it lies"
    produced = {
        ".out": fixture.normalise(result.stdout),
        ".err": fixture.normalise(result.stderr),
        ".status": f"{result.returncode}\n".encode(),
    }
    sent = drain(fixture.com1, len(expected_sent) if expected_sent is not None else 0)
    if expected_sent is not None or sent:
        produced[".sent"] = sent
    return produced


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vantrel", required=True, help="the program under test")
    parser.add_argument("--cases", default=os.path.join(os.path.dirname(__file__), "golden"))
    parser.add_argument("--maker-url", required=True, help="the build's maker address")
    parser.add_argument("--update", action="store_true", help="rewrite the expected files")
    parser.add_argument("names", nargs="*", help="run only these cases")
    options = parser.parse_args()

    cases_dir = os.path.abspath(options.cases)
    names = options.names or sorted(
        f[: -len(".args")] for f in os.listdir(cases_dir) if f.endswith(".args"))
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
                expected = None
                if os.path.exists(base + suffix):
                    with open(base + suffix, "rb") as f:
                        expected = f.read()
                if expected != data:
                    mismatches.append((suffix, expected, data))
            if options.update:
                for suffix, _, data in mismatches:
                    with open(base + suffix, "wb") as f:
                        f.write(data)
                print(f"{'UPDATED' if mismatches else 'same   '} {name}")
            elif mismatches:
                failed.append(name)
                print(f"FAIL {name}")
                for suffix, expected, data in mismatches:
                    print(f"  {suffix}: expected {expected!r}\n  {' ' * len(suffix)}  got      {data!r}")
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
