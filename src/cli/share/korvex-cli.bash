# bash completion for korvex-cli: subcommands, their options and archive files. The program's
# own help is the list of subcommands and options, so the completion never falls behind it.

_korvex_cli_subcommands() {
    "$1" --help 2>/dev/null | sed -n '/^Befehle:/,$ s/^  \([a-z][a-z-]*\)  .*/\1/p'
}

# Options of a subcommand, and after "=" those that take a value ("--out-dir VERZEICHNIS").
_korvex_cli_options() {
    "$1" "$2" --help 2>/dev/null | sed -n 's/^  \(-[a-z],\)\{0,1\}\(--[a-z][a-z-]*\)\( [A-Z.]*\)\{0,1\} .*/\2\3/p'
}

_korvex_cli() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local subcommand="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            subcommand=${COMP_WORDS[i]}
            break
        fi
    done
    COMPREPLY=()
    if [[ -z $subcommand ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_korvex_cli_subcommands "$program")" -- "$cur")
        fi
        return 0
    fi

    local options valueOptions="" line
    options=$(_korvex_cli_options "$program" "$subcommand")
    while read -r line; do
        [[ $line == *" "* ]] && valueOptions+=" ${line%% *}"
    done <<<"$options"
    if [[ " $valueOptions " == *" $prev "* || ($prev == -j && $subcommand != "") ]]; then
        case $prev in
        --out-dir) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        --summary) mapfile -t COMPREPLY < <(compgen -W "json" -- "$cur") ;;
        --files-from | --out) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        esac
        type compopt &>/dev/null && compopt -o filenames 2>/dev/null
        return 0
    fi
    if [[ $cur == -* ]]; then
        local names
        names=$(printf '%s\n' "$options" | cut -d' ' -f1)
        [[ $names == *--jobs* ]] && names+=$'\n-j'
        mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
        return 0
    fi
    # Archives and the folders that may hold them.
    mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[rR][aA][fF]' -- "$cur")
    type compopt &>/dev/null && compopt -o filenames 2>/dev/null
    return 0
}

complete -F _korvex_cli korvex-cli
