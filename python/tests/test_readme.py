"""The Python section of README.md: its status script and that script's test, run as written."""

import os
import pathlib
import re
import subprocess
import sys

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def python_blocks():
    text = README.read_text()
    section = text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_the_readme_status_script_passes_its_test(tmp_path):
    status, test = python_blocks()
    assert "def show_status" in status and "VirtualDisplay" in test
    (tmp_path / "status.py").write_text(status)
    (tmp_path / "test_status.py").write_text(test)
    environment = dict(os.environ)
    # The test runs in its own folder: the module's folder is given whole.
    inherited = [os.path.abspath(p) for p in environment.get("PYTHONPATH", "").split(os.pathsep) if p]
    environment["PYTHONPATH"] = os.pathsep.join([str(tmp_path), *inherited])
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(tmp_path)],
        capture_output=True, text=True, env=environment, cwd=tmp_path,
    )
    assert run.returncode == 0, run.stdout + run.stderr
    assert "1 passed" in run.stdout
