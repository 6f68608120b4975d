#!/usr/bin/env zsh
# Prints what zsh's completion offers for a command line typed up to the cursor, one a line: an
# interactive zsh on a pseudo-terminal, with the folder in its fpath, is sent the line and a Tab,
# and compadd passes on each match it is given after printing it.
# Usage: zsh-completions.zsh FOLDER LINE
zmodload zsh/zpty || exit 2
zpty session zsh -f -i
zpty -w session "PROMPT=''; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w session "zstyle ':completion:*' list-grouped false; zstyle ':completion:*' insert-tab false"
# The markers are written in two pieces, so that the terminal's echo of these lines matches neither.
zpty -w session 'compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
    local -a matches; builtin compadd -A matches "$@"
    local match; for match in $matches; do print -r -- "MAT""CH:$match"; done
    builtin compadd "$@"
}'
zpty -w session 'bindkey "^I" complete-word; completion-done() { print -r -- "DO""NE"; }; comppostfuncs=(completion-done)'
zpty -w session "$2"$'\t'
local output
# Waits for the end of the completion; the caller bounds the wait.
zpty -r session output '*DONE*'
print -r -- "$output" | tr '\r' '\n' | sed -n 's/.*MATCH:\(.*\)$/\1/p' | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g'
zpty -d session
