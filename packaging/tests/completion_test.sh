#!/usr/bin/env bash
# Drives vantrel's bash completion as bash does on a TAB: bash-completion loads it from where it
# was installed, the command line goes in as bash splits it (a quoted word stays one word, with
# its quote), and the replies of the completion function are compared with the expected ones.
#   completion_test.sh PREFIX    the program in PREFIX/bin, the completion under PREFIX/share
set -uo pipefail
prefix=$1
export PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share LC_ALL=C
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
__load_completion vantrel
if [[ $(complete -p vantrel 2>/dev/null) != *"-F _vantrel"* ]]; then
  echo "FAIL: bash-completion finds no completion for vantrel under $prefix/share" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
touch "$tmp/ttyA" "$tmp/ttyB"

# The devices and the kernel's list of consoles are the test's own: ttyS1, COM2's default device,
# is the console, and so is the USB adapter that a by-id link names.
mkdir -p "$tmp/dev/serial/by-id"
touch "$tmp/dev/ttyS0" "$tmp/dev/ttyS1" "$tmp/dev/ttyUSB0" "$tmp/dev/ttyUSB1"
ln -s ../../ttyUSB0 "$tmp/dev/serial/by-id/usb-adapter"
ln -s ../../ttyUSB1 "$tmp/dev/serial/by-id/usb-console"
echo "tty0 ttyS1 ttyUSB1" >"$tmp/consoles"
_vantrel_device_folder=$tmp/dev
_vantrel_consoles_file=$tmp/consoles
unset "${!VANTREL_COM@}"

# compopt works only inside a completion that bash started: record what was asked of it.
compopt() {
  local IFS=' '
  compopt_args+=" $*"
}

failures=0
# check EXPECTED NOSPACE WORD...: the last word is the one being completed ('' for a new word);
# EXPECTED lists the replies in any order; NOSPACE is yes when no space may follow a reply.
check() {
  local expected=$1 nospace=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  compopt_args=
  _vantrel vantrel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want asked=no
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd' ')
  want=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort | paste -sd' ')
  [[ $compopt_args == *"-o nospace"* ]] && asked=yes
  if [[ $got != "$want" || $asked != "$nospace" ]]; then
    echo "FAIL: $*<TAB>: got '$got' (nospace $asked), expected '$want' (nospace $nospace)"
    failures=$((failures + 1))
  fi
}

check "send" no vantrel se
check "send translate names ports version display bridge help" no vantrel ''
check "send" no vantrel help s
check "-h --help -V --version" no vantrel -
check "-h --help -f --file -p --port -b --baud --device --raw --strict --byte-delay --delay-after --trace --follow --watch --drop-newline --reconnect --every-piece --from-start" no vantrel send -
check "-h --help -f --file -o --output --raw --strict" no vantrel translate -
check "--help --size --protocol --rom --rate --no-pace --link --group --mode --snapshot --trace --web --exit-after-idle" no vantrel display --
# The console is never offered as a device, but the port whose default device it is stays a port
# number, mapped or not.
check "1 2 3 4 5 6 7 8" no vantrel send -p ''
VANTREL_COM2=$tmp/dev/ttyS1 check "1 2 3 4 5 6 7 8" no vantrel send -p ''
check "$tmp/dev/ttyS0 $tmp/dev/ttyUSB0 $tmp/dev/serial/by-id/usb-adapter" no vantrel send --device ''
echo "tty0" >"$tmp/consoles"
check "$tmp/dev/ttyS0 $tmp/dev/ttyS1 $tmp/dev/ttyUSB0 $tmp/dev/ttyUSB1
  $tmp/dev/serial/by-id/usb-adapter $tmp/dev/serial/by-id/usb-console" no vantrel send --device ''
check "1 2 3 4 5 6 7 8" no vantrel send -p ''
check "921600 9600" no vantrel send --baud 9
check "115200" no vantrel send --baud 11
check "hex raw" no vantrel translate -o ''
check "40x2 40x4" no vantrel display --size 4
check "mtxorb" no vantrel display --protocol m
check "dialout" no vantrel display --group dialou
check "0660" no vantrel display --mode 066
check "CLS= CLR_COL= CLEAR= CLEAR_SCREEN= CLEAR_TO_BYTE=" yes vantrel send --delay-after cl
check "$tmp/ttyA $tmp/ttyB" no vantrel send --device "$tmp/tty"
check "$tmp/ttyA $tmp/ttyB" no vantrel send -p 2 -f "$tmp/tty"
check "$tmp/ttyA $tmp/ttyB" no vantrel send --trace "$tmp/tty"
check "$tmp/ttyA $tmp/ttyB" no vantrel display --trace "$tmp/tty"
# Code names inside a token still open, after its '<' or a comma, in any case.
check "'<CLS> '<CLEAR> '<CLEAR_SCREEN> '<CLR_COL> '<CLEAR_TO_BYTE>" yes vantrel send "'<CL"
check "'x<13,QDA_LINE1> 'x<13,QDA_LINE2> 'x<13,QDA_LINE3> 'x<13,QDA_LINE4>" yes \
  vantrel translate --raw "'x<13,qda_line"
check "\"a<CLS>b<BL_OFF> \"a<CLS>b<BL_ON>" yes vantrel send -b 1200 "\"a<CLS>b<bl_o"
# No names in a closed token, or for a subcommand that takes no text.
check "" no vantrel send "'<CLS>Hi"
check "" no vantrel names "'<CL"

if ((failures)); then
  echo "$failures completion cases failed" >&2
  exit 1
fi
echo "completion: all cases passed"
