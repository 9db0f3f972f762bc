#!/usr/bin/env bash
# Sources the Liverykit bash completion and completes command lines in a
# scratch folder: commands, each command's options, and the files, folders
# or commands that each argument position takes.
#
#   bash kit/completion_test.bash PATH/TO/completion.bash [PATH/TO/Liverykit]
#
# Given the program, it also checks that the table knows every command that
# `Liverykit --help` lists and every option in each command's usage line.
set -u
script=${1:?usage: completion_test.bash COMPLETION_SCRIPT [LIVERYKIT]}
program=${2:-}
[[ -z $program ]] || program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
# shellcheck source=completion.bash
source "$script" || exit 1
[[ $(complete -p Liverykit) == "complete -F _liverykit Liverykit" ]] || {
    echo "sourcing did not register the completion"
    exit 1
}

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir parts skins.d
touch blue.qbsk 'sky blue.qbsk' blue.txt page.html skins.d/red.qbsk

failures=0
# expect "EXPECTED CANDIDATES (sorted, one space apart)" WORD... CURRENT_WORD
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _liverykit Liverykit "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ' -)
    if [[ $got != "$expected" ]]; then
        printf 'FAIL: %s\n  expected: %s\n  got:      %s\n' "$(printf '[%s]' "$@")" "$expected" "$got"
        failures=$((failures + 1))
    fi
}

commands='check compile deps extract help init lint list preview studio watch'
expect "$commands" Liverykit ''
expect 'check compile' Liverykit c
expect '--help --version' Liverykit --
expect '' Liverykit frobnicate ''

# Options per command, --help everywhere.
expect '--help --json' Liverykit list --
expect '--help' Liverykit check -
expect '--beside --force --help' Liverykit extract --
expect '--example --force --help' Liverykit init -
expect '--depfile-format --help --ninja-build --phony -C' Liverykit deps -
expect '--allow-errors --depfile --depfile-format --help --phony --strict' Liverykit compile --
expect '-C' Liverykit compile -C
expect '--help --json --strict' Liverykit lint --
expect '--force --help --open --temp -o' Liverykit preview -
expect '--help -C -o' Liverykit watch -
expect '' Liverykit check -- -

# Skins are .qbsk files and folders to look into.
expect 'blue.qbsk parts skins.d sky blue.qbsk' Liverykit list ''
expect 'blue.qbsk' Liverykit list --json b
expect 'skins.d sky blue.qbsk' Liverykit check blue.qbsk s
expect 'skins.d/red.qbsk' Liverykit check skins.d/
expect 'blue.qbsk parts skins.d sky blue.qbsk' Liverykit preview --force ''
expect 'blue.qbsk' Liverykit list -- b
expect '' Liverykit list blue.qbsk ''

# Folders for init and for extract's second argument.
expect 'parts skins.d' Liverykit init ''
expect 'parts skins.d' Liverykit extract --force blue.qbsk ''
expect '' Liverykit extract blue.qbsk parts ''

# Configurations are any file; so is the skin name deps and compile take.
expect 'blue.qbsk blue.txt' Liverykit deps --phony blue
expect 'blue.qbsk blue.txt' Liverykit deps blue.txt blue
expect '' Liverykit deps blue.txt blue ''
expect 'blue.qbsk blue.txt' Liverykit lint blue.txt --strict blue
expect 'blue.qbsk blue.txt' Liverykit compile blue
expect 'blue.qbsk blue.txt' Liverykit watch -C parts blue.txt b

# Option values: a folder for -C, a file for --depfile, a page for -o.
expect 'parts skins.d' Liverykit compile -C ''
expect 'blue.qbsk blue.txt' Liverykit compile -C parts --depfile blue
expect 'blue.qbsk blue.txt' Liverykit compile -C parts blue
expect 'parts skins.d' Liverykit deps -C ''
# A depfile's format is a word, a ninja rule's name is not completed.
expect 'make ninja' Liverykit compile --depfile blue.d --depfile-format ''
expect 'ninja' Liverykit deps --depfile-format n
expect '' Liverykit deps --ninja-build ''
expect 'blue.qbsk blue.txt' Liverykit deps --ninja-build skin blue
expect 'page.html parts skins.d' Liverykit preview -o ''
expect 'page.html parts skins.d' Liverykit watch -o ''
expect 'blue.qbsk parts skins.d sky blue.qbsk' Liverykit preview -o out.html ''

# help takes one command.
expect "$commands" Liverykit help ''
expect 'lint list' Liverykit help li
expect '' Liverykit help list ''

# The program's own commands and options are all in the table.
if [[ -n $program ]]; then
    listed=$("$program" --help | awk '/^Commands:/ { on = 1; next } on && NF == 0 { exit } on { print $1 }')
    [[ -n $listed ]] || { echo "FAIL: no commands in Liverykit --help"; failures=$((failures + 1)); }
    for command in $listed; do
        row=$(printf '%s\n' "$_liverykit_table" | awk -v c="$command" '$1 == c')
        if [[ -z $row ]]; then
            echo "FAIL: command $command is not in the completion table"
            failures=$((failures + 1))
            continue
        fi
        usage=$("$program" help "$command" | head -n 1)
        for option in $(grep -oE '(^|[[ |])--?[A-Za-z][-A-Za-z]*' <<<"$usage" | tr -d '[ |'); do
            [[ " ${row%%|*} " == *" $option"[=\ ]* ]] || {
                echo "FAIL: option $option of $command is not in the completion table"
                failures=$((failures + 1))
            }
        done
    done
fi

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed"
