"""The example of vntrlk05(3) as the page prints it: compiled against the library's header and the
built library, and run as the page says with port 1 on a pseudo-terminal, on a path where nothing
is, and without its arguments. Used by manpage_test.py."""

import os
import re
import shlex
import subprocess
import tempfile
import textwrap

# Every port a port name can reach, mapped where nothing is unless a case maps it: no run can
# reach a real serial port.
NO_DEVICE = "/nonexistent/vantrel-test-port"
HIGHEST_PORT = 255


def example_section(page_text):
    """The EXAMPLE section of the rendered page: its command line and its program, or None."""
    section = re.search(r"^EXAMPLE\n(.*?)^\S", page_text, re.MULTILINE | re.DOTALL)
    command = section and re.search(r"^ +(send-text .*)$", section.group(1), re.MULTILINE)
    if not command or "/*" not in section.group(1):
        return None
    text = section.group(1)
    start = text.rfind("\n", 0, text.index("/*")) + 1
    return shlex.split(command.group(1)), textwrap.dedent(text[start:].rstrip() + "\n")


def run_example(program, arguments, com1, ptyhost, capture):
    environment = dict(os.environ, LC_ALL="C")
    for port in range(1, HIGHEST_PORT + 1):
        environment[f"VANTREL_COM{port}"] = NO_DEVICE
    command = [program] + arguments
    if com1 == "pty":
        command = [ptyhost, "--port", "1", "--capture-dir", capture, "--"] + command
    return subprocess.run(command, env=environment, capture_output=True, timeout=30)


def problems(page_text, options):
    example = example_section(page_text)
    if example is None:
        return ["vntrlk05(3) has no EXAMPLE with a program and a line 'send-text ...' to run it"]
    arguments, source = example
    found = []
    with tempfile.TemporaryDirectory() as folder:
        source_file = os.path.join(folder, "send_text.c")
        program = os.path.join(folder, "send-text")
        with open(source_file, "w") as f:
            f.write(source)
        library_dir = os.path.dirname(os.path.abspath(options.library))
        compiled = subprocess.run(
            [options.cc, "-std=c11", "-Wall", "-Wextra", "-Werror", "-I",
             os.path.dirname(os.path.abspath(options.header)), "-o", program, source_file,
             f"-L{library_dir}", "-lvntrlk05", f"-Wl,-rpath,{library_dir}"],
            capture_output=True, text=True)
        if compiled.returncode != 0:
            return [f"the example of vntrlk05(3) does not compile:\n{compiled.stderr}"]

        expected_bytes = subprocess.run([options.vantrel, "translate", "-o", "raw"] + arguments[3:],
                                        check=True, capture_output=True).stdout
        capture = os.path.join(folder, "capture")
        # (what, arguments, COM1, status, standard error, bytes at COM1)
        cases = [
            ("as the page says", arguments[1:], "pty", 0, b"", expected_bytes),
            ("with no device at port 1", arguments[1:], "none", 1, b"Port unavailable\n", None),
            ("without arguments", [], "none", 2, b"usage: send-text PORT BAUD TEXT\n", None),
        ]
        for what, case_arguments, com1, status, error, sent in cases:
            result = run_example(program, case_arguments, com1, options.ptyhost, capture)
            got = (result.returncode, result.stderr)
            if got != (status, error):
                found.append(f"the example run {what} gave status {result.returncode} and "
                             f"{result.stderr!r}, not {status} and {error!r}")
            if sent is not None:
                received = b""
                if os.path.exists(os.path.join(capture, "COM1.bin")):
                    with open(os.path.join(capture, "COM1.bin"), "rb") as f:
                        received = f.read()
                if received != sent:
                    found.append(f"the example run {what} sent {received!r}, not {sent!r}")
    return found
