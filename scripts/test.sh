#!/usr/bin/env bash
# Builds the Linux build, the two sanitizer builds (address and undefined behaviour; threads), the
# fuzzing build and both Windows builds, and runs every test: the Linux tests directly, the
# Windows tests under Wine, each build through its workflow preset (configure, build, for the
# Linux and Windows builds the packages, then test: a failing test fails the build's workflow and
# this script, but its packages are made already; the tests build, lint, install and remove
# packages of their own). The 32-bit Windows programs run where the machine executes 32-bit x86
# programs; elsewhere their tests are skipped with the reason, and the rest of that build is
# still built, packaged and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

# Asked once; every test of the run takes the answer from here.
if answer=$(testing/x86-32.sh probe); then
  echo "32-bit x86 programs: this machine executes them; the 32-bit Windows tests run under Wine"
  export VANTREL_X86_32=yes
else
  echo "32-bit x86 programs: this machine cannot execute them (${answer#no: });" \
    "the 32-bit Windows tests that run one are skipped"
  export VANTREL_X86_32=no
fi

presets=(native asan tsan fuzz mingw64 mingw32)
failed=()
times=()
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  rm -f "build/$preset/junit.xml"
  SECONDS=0
  cmake --workflow --preset "$preset" || failed+=("$preset")
  times+=("$preset=$SECONDS")
  # The Windows builds' tests take their Linux helpers (ptyhost, the virtual display) from the
  # Linux build, once it has passed, instead of building them again in trees of their own.
  if [ "$preset" = native ] && ! ((${#failed[@]})); then
    export VANTREL_HOST_TOOLS=$PWD/build/native
  fi
done

scripts/test_summary.py "${times[@]}"
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
