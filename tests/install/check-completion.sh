#!/usr/bin/env bash
# Calls the bash completion of talvika-cli as bash would, with COMP_WORDS and COMP_CWORD, and
# checks what it offers: the commands, each command's options as its --help lists them, and file
# names, with picture files first after --from.
# Usage: check-completion.sh COMPLETION_FILE TALVIKA_CLI
set -uo pipefail

completion=$(realpath "$1")
program=$(realpath "$2")
export LC_ALL=C.UTF-8

source /usr/share/bash-completion/bash_completion || exit 1
source "$completion" || exit 1

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir pictures
touch cover.bmp logo.PNG holiday.jpg photo.jpeg letter.txt Code.code ./-raw.txt

# What the completion offers for a command line typed up to the cursor, sorted and on one line.
# The line is split into COMP_WORDS as bash splits it: at spaces, and around each "="; only a
# space at the end starts a new, empty word.
offers() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    COMP_WORDS=()
    local word words
    read -ra words <<<"$COMP_LINE"
    for word in "${words[@]}"; do
        while [[ $word == *=* ]]; do
            [ -n "${word%%=*}" ] && COMP_WORDS+=("${word%%=*}")
            COMP_WORDS+=("=")
            word=${word#*=}
        done
        [ -n "$word" ] && COMP_WORDS+=("$word")
    done
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _talvika_cli talvika-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd ' '
}

# The options in the "Options:" block of a --help, as "-h --help --raw", sorted.
options_of() {
    "$program" "$@" --help | sed -n '/^Options:/,/^$/p' | awk '/^  -/ { print $1 }' | tr ',' '\n' | sort |
        paste -sd ' '
}
commands=$("$program" --help | sed -n '/^Subcommands:/,/^$/p' | awk '/^  [a-z]/ { print $1 }' | sort | paste -sd ' ')

failures=0
# One row: its name, what must be offered, and the line typed up to the cursor.
row() {
    local actual
    actual=$(offers "$3")
    if [ "$actual" != "$2" ]; then
        echo "FAIL: $1: \"$3\" offers \"$actual\", not \"$2\"" >&2
        failures=$((failures + 1))
    fi
}

all_files='-raw.txt Code.code cover.bmp holiday.jpg letter.txt logo.PNG photo.jpeg pictures'
row commands "$commands" 'talvika-cli '
row command_begun encode 'talvika-cli en'
row options_before_a_command "$(options_of)" 'talvika-cli -'
row encode_options "$(options_of encode)" 'talvika-cli encode -'
row decode_long_options "$(options_of decode | tr ' ' '\n' | grep -- '^--' | paste -sd ' ')" 'talvika-cli decode --'
row info_options "$(options_of info)" 'talvika-cli info -'
row options_after_other_options "$(options_of encode)" 'talvika-cli encode --raw --to out.bmp -'
row pictures_after_from 'cover.bmp holiday.jpg logo.PNG photo.jpeg pictures' 'talvika-cli encode --from '
row pictures_after_from_and_equals 'cover.bmp holiday.jpg logo.PNG photo.jpeg pictures' 'talvika-cli encode --from='
row picture_begun_after_from_and_equals 'cover.bmp' 'talvika-cli encode --from=c'
row every_file_after_to "$all_files" 'talvika-cli encode --to '
row text_file "$all_files" 'talvika-cli encode --raw '
row picture_to_decode "$all_files" 'talvika-cli decode '
row nothing_after_the_one_file '' 'talvika-cli decode cover.bmp '
row file_after_the_value_of_to 'letter.txt' 'talvika-cli encode --to out.bmp let'
row file_after_the_value_of_to_and_equals 'letter.txt' 'talvika-cli encode --to=out.bmp let'
row file_after_the_end_of_options '-raw.txt' 'talvika-cli encode -- -'
row nothing_for_an_unknown_command '' 'talvika-cli frob '

# Where no file is named as a picture, every file: a picture's format is told by its first bytes.
rm cover.bmp logo.PNG holiday.jpg photo.jpeg
row every_file_after_from_without_pictures '-raw.txt Code.code letter.txt pictures' 'talvika-cli encode --from '

[ "$failures" -eq 0 ] || exit 1
echo "PASS: the completion offers the commands, their options and files"
