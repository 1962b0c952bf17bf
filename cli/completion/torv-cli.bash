# bash completion for torv-cli: commands, options, option values, the serial
# ports that `torv-cli ports` lists and the sections of the profile file.
# Installed as bash-completion/completions/torv-cli; needs nothing else.

_torv_cli_commands="blank erase program verify checksum security epv signature get-security prm-info hex-info ports"
_torv_cli_options="--prm --port --freq --multiply --range --options --security --format --offset --log --profile --dry-run --json --quiet -q --verbose -v --version --help -h"

# The words of a comma-separated list value: the items already typed stay,
# the last one is completed from $2.
_torv_cli_list() {
    local cur=$1 words=$2 prefix="" last=$1
    if [[ $cur == *,* ]]; then
        prefix=${cur%,*},
        last=${cur##*,}
    fi
    local word
    COMPREPLY=()
    for word in $words; do
        if [[ $word == "$last"* ]]; then
            COMPREPLY+=("$prefix$word")
        fi
    done
    compopt -o nospace 2>/dev/null
}

# Appends the lines of standard input to COMPREPLY (names with blanks stay whole).
_torv_cli_add() {
    local line
    while IFS= read -r line; do
        COMPREPLY+=("$line")
    done
}

# File names (with a slash after a folder).
_torv_cli_files() {
    compopt -o filenames 2>/dev/null
    _torv_cli_add < <(compgen -f -- "$1")
}

# COM numbers of the ports that torv-cli finds, from its first column.
_torv_cli_ports() {
    local program=$1
    "$program" ports 2>/dev/null | while read -r name _; do
        [[ $name == COM* ]] && printf '%s\n' "$name"
    done
}

# Section names of the profile file.
_torv_cli_profiles() {
    local file=${XDG_CONFIG_HOME:-$HOME/.config}/torv/torv-cli.ini
    [[ $XDG_CONFIG_HOME == /* ]] || file=$HOME/.config/torv/torv-cli.ini
    [[ -r $file ]] || return
    sed -n 's/^[[:space:]]*\[\([^]]*\)\].*$/\1/p' "$file"
}

_torv_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}
    COMPREPLY=()

    case $prev in
    --prm)
        compopt -o filenames 2>/dev/null
        _torv_cli_add < <(compgen -f -X '!*.[pP][rR][mM]' -- "$cur")
        _torv_cli_add < <(compgen -d -- "$cur")
        return
        ;;
    --log | --dump)
        _torv_cli_files "$cur"
        return
        ;;
    --port)
        _torv_cli_add < <(compgen -W "$(_torv_cli_ports "$program")" -- "$cur")
        [[ $cur == */* ]] && _torv_cli_files "$cur"
        return
        ;;
    --range)
        _torv_cli_add < <(compgen -W "chip block block: area area: file" -- "$cur")
        [[ ${COMPREPLY[0]} == *: ]] && compopt -o nospace 2>/dev/null
        return
        ;;
    --options)
        _torv_cli_list "$cur" "blank verify security checksum none"
        return
        ;;
    --security)
        _torv_cli_list "$cur" "chip-erase block-erase program boot-block none"
        return
        ;;
    --format)
        _torv_cli_add < <(compgen -W "auto hex elf bin" -- "$cur")
        return
        ;;
    --profile)
        # One name a line: a section name may hold blanks.
        local IFS=$'\n'
        _torv_cli_add < <(compgen -W "$(_torv_cli_profiles)" -- "$cur")
        return
        ;;
    --freq | --multiply | --offset)
        return
        ;;
    esac

    # The command typed so far, if any.
    local i command=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --prm | --port | --freq | --multiply | --range | --options | --security | --format | --offset | --log | --profile | --dump)
            ((i++))
            ;;
        -*) ;;
        *)
            command=${COMP_WORDS[i]}
            break
            ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options=$_torv_cli_options
        [[ $command == hex-info ]] && options="$options --dump"
        _torv_cli_add < <(compgen -W "$options" -- "$cur")
        return
    fi
    if [[ -z $command ]]; then
        _torv_cli_add < <(compgen -W "$_torv_cli_commands" -- "$cur")
        return
    fi
    case $command in
    ports | signature | get-security | security) ;;
    *) _torv_cli_files "$cur" ;;
    esac
}

complete -F _torv_cli torv-cli
