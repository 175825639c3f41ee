#!/usr/bin/env bash
# Tells whether this machine executes 32-bit x86 programs, which the 32-bit Windows build's
# programs need (32-bit Wine is one). Some x86-64 kernels are built without it, and then nothing
# runs them: an emulator cannot help, as Wine's loader starts itself again outside it.
#   x86-32.sh probe           prints "yes", or "no: REASON" and exits 1
#   x86-32.sh run CMD [ARG]   runs CMD where such programs execute; elsewhere prints
#                             "skipped: this machine cannot execute 32-bit x86 programs (REASON)"
#                             and exits 77, which the tests that need them take as a skip
# VANTREL_X86_32=yes or no gives the answer instead of probing: the test command probes once and
# passes it on, and a test sets no to try the skip path on a machine that runs them.
set -euo pipefail

readonly skip_status=77

# A whole 32-bit x86 Linux program, 91 bytes: the ELF header, one loadable segment, and exit(0)
# (xor ebx,ebx; xor eax,eax; inc eax; int 0x80).
probe_program() {
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'
  printf '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08'
  printf '\x00\x80\x04\x08\x5b\x00\x00\x00\x5b\x00\x00\x00\x05\x00\x00\x00'
  printf '\x00\x10\x00\x00\x31\xdb\x31\xc0\x40\xcd\x80'
}

# Prints "yes" or "no: REASON".
answer() {
  case ${VANTREL_X86_32:-} in
  yes) echo yes; return ;;
  no) echo "no: VANTREL_X86_32=no"; return ;;
  esac
  local dir error
  dir=$(mktemp -d)
  probe_program >"$dir/probe"
  chmod +x "$dir/probe"
  if error=$("$dir/probe" 2>&1); then
    echo yes
  else
    # bash says "cannot execute binary file: Exec format error": the reason is its last part.
    echo "no: ${error##*: }"
  fi
  rm -rf "$dir"
}

case ${1:-} in
probe)
  result=$(answer)
  echo "$result"
  [ "$result" = yes ]
  ;;
run)
  shift
  result=$(answer)
  if [ "$result" = yes ]; then exec "$@"; fi
  echo "skipped: this machine cannot execute 32-bit x86 programs (${result#no: })"
  exit $skip_status
  ;;
*)
  echo "usage: x86-32.sh probe | run COMMAND [ARGUMENT...]" >&2
  exit 2
  ;;
esac
