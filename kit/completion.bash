# bash completion for Liverykit                               -*- shell-script -*-
# Installed as share/bash-completion/completions/Liverykit; bash-completion
# loads it the first time Liverykit is completed. It can also be sourced.

# One line per command: its options, then after `|` its arguments in order.
# An option written OPTION=KIND takes a value of that kind; a KIND ending in
# `...` repeats. Kinds: skin (.qbsk files), config and file (any file), dir,
# html (.html files), command (a Liverykit command), format (a depfile's
# format: make or ninja), rule (a ninja rule's name, not completed), port
# (a port number, not completed).
_liverykit_table='
list     --json                                  | skin
check                                            | skin...
extract  --force --beside                        | skin dir
init     --example --force                       | dir
deps     -C=dir --depfile-format=format --ninja-build=rule --phony  | config file
compile  -C=dir --allow-errors --depfile=file --depfile-format=format --phony --strict  | config file
lint     -C=dir --json --strict                  | config...
preview  -o=html --temp --force --open           | skin
watch    -C=dir -o=html                          | config file
studio   --port=port --no-open --create          | dir
help                                             | command
'

# Puts the candidates of KIND matching WORD into COMPREPLY.
_liverykit_complete_kind() {
    local kind=$1 word=$2
    case $kind in
        command)
            local names
            names=$(printf '%s\n' "$_liverykit_table" | awk 'NF { print $1 }')
            mapfile -t COMPREPLY < <(compgen -W "$names" -- "$word")
            ;;
        format)
            mapfile -t COMPREPLY < <(compgen -W 'make ninja' -- "$word")
            ;;
        rule | port)
            COMPREPLY=()
            ;;
        dir)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$word")
            ;;
        skin | html)
            # Folders too, so that a path can be completed step by step.
            compopt -o filenames 2>/dev/null
            local extension=qbsk
            [[ $kind == html ]] && extension=html
            mapfile -t COMPREPLY < <(compgen -f -X "!*.$extension" -- "$word"; compgen -d -- "$word")
            ;;
        *)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$word")
            ;;
    esac
}

_liverykit() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
        else
            _liverykit_complete_kind command "$cur"
        fi
        return 0
    fi

    local command=${COMP_WORDS[1]} line options='' arguments=''
    while IFS= read -r line; do
        if [[ ${line%%[[:space:]]*} == "$command" && -n $command ]]; then
            options=${line%%|*}
            options=${options#"$command"}
            arguments=${line#*|}
            break
        fi
    done <<<"$_liverykit_table"
    [[ -n $arguments ]] || return 0

    # Walk the words before the cursor: skip options and their values, count
    # the arguments, and see whether the cursor stands on an option's value.
    local -a kinds
    read -r -a kinds <<<"$arguments"
    local index=2 position=0 ended=0 value_kind='' word option
    while ((index < COMP_CWORD)); do
        word=${COMP_WORDS[index]}
        value_kind=''
        if ((ended == 0)) && [[ $word == -- ]]; then
            ended=1
        elif ((ended == 0)) && [[ $word == -?* ]]; then
            for option in $options; do
                if [[ $option == "$word="* ]]; then
                    value_kind=${option#*=}
                    ((index++))
                    break
                fi
            done
            if [[ -n $value_kind ]] && ((index == COMP_CWORD)); then
                _liverykit_complete_kind "$value_kind" "$cur"
                return 0
            fi
        else
            ((++position))
        fi
        ((index++))
    done

    if ((ended == 0)) && [[ $cur == -* ]]; then
        local names='--help' name
        for option in $options; do
            name=${option%%=*}
            names+=" $name"
        done
        mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
        return 0
    fi

    local count=${#kinds[@]} kind
    if ((position < count)); then
        kind=${kinds[position]}
    else
        kind=${kinds[count - 1]}
        [[ $kind == *... ]] || return 0
    fi
    _liverykit_complete_kind "${kind%...}" "$cur"
    return 0
}

complete -F _liverykit Liverykit
