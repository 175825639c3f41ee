# bash completion for vantrel                                          -*- shell-script -*-
#
# Subcommands and options come from the program's own help, and code names from `vantrel names --plain`,
# so that the completion offers what the installed program takes.

# The words of one section of a help text ("Subcommands:", "Options:"): the first of each line.
_vantrel_help_section() {
    awk -v section="$2" '
        $0 == section ":" { inside = 1; next }
        inside && !NF { exit }
        inside && /^  [^ ]/ { print $1 }' <<<"$1"
}

_vantrel_options() {
    local help
    help=$("$@" --help 2>/dev/null) || return
    # "-f,--file" gives both names; an option's value name and default follow a space.
    # -? is left out: a shell takes it for a pattern.
    _vantrel_help_section "$help" Options | tr ',' '\n' | sed 's/[=:].*//' | grep -vxF -- '-?'
}

_vantrel_code_names() {
    # The names come first, one a line, until the first empty line.
    "$1" names --plain 2>/dev/null | awk '!NF { exit } { print $1 }'
}

# Where the devices are, and where the kernel lists the consoles it writes to ("tty0 ttyS0"). The
# console is never offered, neither as a device nor as the port whose default device it is: the
# program refuses it unless it is named on purpose.
_vantrel_device_folder=/dev
_vantrel_consoles_file=/sys/class/tty/console/active

# Whether the device $1 (links followed) is one that the kernel lists as a console.
_vantrel_is_console() {
    local IFS=$' \t\n' device folder name consoles=()
    device=$(readlink -f -- "$1") && folder=$(readlink -f -- "$_vantrel_device_folder") || return 1
    [[ $device == "$folder"/* ]] || return 1
    read -ra consoles 2>/dev/null <"$_vantrel_consoles_file"
    for name in "${consoles[@]}"; do
        [[ ${device#"$folder"/} == "$name" ]] && return 0
    done
    return 1
}

_vantrel_serial_devices() {
    local device folder=$_vantrel_device_folder
    for device in "$folder"/ttyS* "$folder"/ttyUSB* "$folder"/ttyACM* "$folder"/ttyAMA* \
        "$folder"/serial/by-id/*; do
        [[ -e $device ]] && ! _vantrel_is_console "$device" && printf '%s\n' "$device"
    done
}

# The port numbers, all of them: a port whose default device is the console is still a port, which
# VANTREL_COMn may map (the program refuses the console itself, saying why).
_vantrel_ports() {
    printf '%s\n' 1 2 3 4 5 6 7 8
}

_vantrel() {
    local cur prev words cword
    # '<' and '>' are text here, not redirections; '=' joins an option to its value.
    _init_completion -n '<>=' || return
    local program=$1

    local subcommand='' i
    local subcommands
    subcommands=$(_vantrel_help_section "$("$program" --help 2>/dev/null)" Subcommands)
    for ((i = 1; i < cword; i++)); do
        if [[ " ${subcommands//$'\n'/ } " == *" ${words[i]} "* ]]; then
            subcommand=${words[i]}
            break
        fi
    done

    case $prev in
    -p | --port)
        COMPREPLY=($(compgen -W "$(_vantrel_ports)" -- "$cur"))
        return
        ;;
    -b | --baud)
        COMPREPLY=($(compgen -W '1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600' -- "$cur"))
        return
        ;;
    -o | --output)
        COMPREPLY=($(compgen -W 'hex raw' -- "$cur"))
        return
        ;;
    --size)
        COMPREPLY=($(compgen -W '16x2 20x2 20x4 40x2 40x4' -- "$cur"))
        return
        ;;
    --protocol)
        COMPREPLY=($(compgen -W "list $("$program" display --protocol list 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
        return
        ;;
    --device)
        if [[ -z $cur ]]; then
            local IFS=$'\n'
            COMPREPLY=($(_vantrel_serial_devices))
        else
            _filedir
        fi
        return
        ;;
    -f | --file | --watch | --link | --snapshot | --trace)
        _filedir
        return
        ;;
    --group)
        COMPREPLY=($(compgen -g -- "$cur"))
        return
        ;;
    --mode)
        COMPREPLY=($(compgen -W '0660 0640 0600' -- "$cur"))
        return
        ;;
    --exit-after-idle | --byte-delay)
        return
        ;;
    --delay-after)
        # A code name, then '=' and the pause in milliseconds.
        local IFS=$'\n'
        COMPREPLY=($(compgen -S '=' -W "$(_vantrel_code_names "$program")" -- "${cur^^}"))
        compopt -o nospace
        return
        ;;
    esac

    if [[ -z $subcommand ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_vantrel_options "$program")" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vantrel_options "$program" "$subcommand")" -- "$cur"))
        return
    fi

    if [[ $subcommand == help ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
        return
    fi

    # A code name inside a token that is still open: after its '<', or after a comma in it.
    if [[ $subcommand == @(send|translate) && $cur == *'<'* && ${cur##*<} != *'>'* ]]; then
        local item=${cur##*[<,]}
        local lead=${cur:0:${#cur}-${#item}}
        local IFS=$'\n'
        COMPREPLY=($(compgen -P "$lead" -S '>' -W "$(_vantrel_code_names "$program")" \
            -- "${item^^}"))
        compopt -o nospace
    fi
} &&
    complete -F _vantrel vantrel
