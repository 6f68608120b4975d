#!/usr/bin/env bash
# Asks zsh and fish what their completions of talvika-cli offer, as they would on Tab: the
# commands, each command's options as its --help lists them, and file names, with picture files
# first after --from and for decode and info, every file where no picture is there.
# Usage: check-other-completions.sh ZSH_FOLDER FISH_FILE TALVIKA_CLI
set -uo pipefail

zsh_folder=$(realpath "$1")
fish_file=$(realpath "$2")
program=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
export LC_ALL=C.UTF-8

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir pictures
touch cover.bmp logo.PNG letter.txt

offers() {
    case $1 in
        zsh) HOME=$folder timeout 20 zsh "$here/zsh-completions.zsh" "$zsh_folder" "$2" ;;
        fish) HOME=$folder timeout 20 fish --no-config -c "source '$fish_file'; complete -C '$2'" | cut -f1 ;;
    esac | sed 's|/$||' | sort -u | paste -sd ' '
}

# The options of a --help, as "--help --raw -h", sorted.
options_of() {
    "$program" "$@" --help | sed -n '/^Options:/,/^$/p' | awk '/^  -/ { print $1 }' | tr ',' '\n' | sort |
        paste -sd ' '
}

failures=0
row() {
    local actual
    actual=$(offers "$1" "$3")
    if [ "$actual" != "$2" ]; then
        echo "FAIL: $1: \"$3\" offers \"$actual\", not \"$2\"" >&2
        failures=$((failures + 1))
    fi
}

for shell in zsh fish; do
    row $shell "decode encode info" "talvika-cli "
    row $shell "encode" "talvika-cli en"
    row $shell "$(options_of | sed 's/-h //; s/ -h$//')" "talvika-cli --"
    for command in encode decode info; do
        row $shell "$(options_of $command | sed 's/-h //; s/ -h$//')" "talvika-cli $command --"
    done
    row $shell "cover.bmp logo.PNG pictures" "talvika-cli encode --from "
    row $shell "cover.bmp logo.PNG pictures" "talvika-cli decode "
    row $shell "cover.bmp letter.txt logo.PNG pictures" "talvika-cli encode "
    row $shell "pictures" "talvika-cli info pi"
done
rm cover.bmp logo.PNG
for shell in zsh fish; do
    row $shell "letter.txt pictures" "talvika-cli decode "
done

[ "$failures" -eq 0 ] || exit 1
echo "PASS: zsh and fish offer the commands, their options and the files"
