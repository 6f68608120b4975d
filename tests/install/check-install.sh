#!/usr/bin/env bash
# Installs the build into a fresh user's ~/.local and checks it as that user would meet it: both
# programs in the program folder lib/talvika/ with relative links in bin/, the desktop entry,
# metadata, icons, manual pages, completion and licences where the desktop, man and bash find
# them, and no RPATH. Then the installed
# talvika-cli runs through its link as an ordinary user (nobody, in a child process, when the
# tests run as root) and must store its carrier in lib/talvika/, never in bin/, or in a build
# that keeps the carrier in the user's data folder, in ~/.local/share/talvika/, made private;
# where the carrier folder is not the user's to write, as in a system-wide install, encode must
# say so.
# The build's options (its CMake cache) say where the programs and the carrier files go, and
# whether the licences and the carried font's are installed.
# Usage: check-install.sh BUILD_DIR WINDOW   (WINDOW is ON when the window program is built)
set -euo pipefail

build_dir=$1
window=$2
option() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
location=$(option TALVIKA_CARRIER_LOCATION)
programdir=$(option TALVIKA_INSTALL_PROGRAMDIR)
export LC_ALL=C.UTF-8

# A folder that the ordinary user may enter, for the prefix and the user's own files.
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
chmod 755 "$top"
home=$top/home
prefix=$home/.local
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# ---- The layout ----
programs=(talvika-cli)
[ "$window" = ON ] && programs+=(talvika)
expected=(bin lib share)
[ "$programdir" = bin ] && expected=(bin share)
actual=$(cd "$prefix" && echo *)
[ "$actual" = "${expected[*]}" ] || fail "the prefix holds \"$actual\", not \"${expected[*]}\""
for program in "${programs[@]}"; do
    [ -f "$prefix/$programdir/$program" ] && [ -x "$prefix/$programdir/$program" ] ||
        fail "no program $programdir/$program"
    if [ "$programdir" != bin ]; then
        link=$(readlink "$prefix/bin/$program" || true)
        # Relative, so that the install and the archive work wherever they are unpacked.
        [ "$link" = "../$programdir/$program" ] || fail "bin/$program links to \"$link\""
    fi
    if readelf -d "$prefix/$programdir/$program" | grep -Eq 'RPATH|RUNPATH'; then
        fail "$program carries an RPATH: $(readelf -d "$prefix/$programdir/$program" | grep -E 'RPATH|RUNPATH')"
    fi
done
files=(share/man/man1/talvika-cli.1 share/bash-completion/completions/talvika-cli
    "$(option TALVIKA_INSTALL_ZSHDIR)/_talvika-cli" share/fish/vendor_completions.d/talvika-cli.fish)
licenses=(share/doc/talvika/LICENSE share/doc/talvika/LICENSE-CLI11.txt)
if [ "$window" = ON ]; then
    [ "$(option TALVIKA_EMBEDDED_FONT)" = ON ] && licenses+=(share/doc/talvika/LICENSE-OFL.txt)
    files+=(share/man/man1/talvika.1 share/applications/talvika.desktop
        share/metainfo/io.github.talvika.talvika.metainfo.xml share/icons/hicolor/scalable/apps/talvika.svg)
    for size in 16 24 32 48 64 128 256; do
        files+=("share/icons/hicolor/${size}x$size/apps/talvika.png")
    done
fi
for file in "${files[@]}"; do
    [ -f "$prefix/$file" ] || fail "no $file"
done
if [ "$(option TALVIKA_INSTALL_LICENSES)" = ON ]; then
    for file in "${licenses[@]}"; do
        [ -f "$prefix/$file" ] || fail "no $file"
    done
else
    [ ! -e "$prefix/share/doc/talvika" ] || fail "share/doc/talvika/ holds $(ls "$prefix/share/doc/talvika")"
fi

if [ "$window" = ON ]; then
    # The menu entry starts the program that bin/ holds, and the metadata names that entry.
    exec_line=$(grep '^Exec=' "$prefix/share/applications/talvika.desktop")
    [ -x "$prefix/bin/${exec_line#Exec=}" ] || fail "the desktop entry's $exec_line is not in bin/"
    desktop-file-validate "$prefix/share/applications/talvika.desktop" || fail "desktop-file-validate"
    appstreamcli validate-tree --no-net "$prefix" >"$top/tree.log" 2>&1 || fail "validate-tree: $(cat "$top/tree.log")"
fi

# With bin/ on the PATH, man finds the pages beside it, and bash-completion the completion.
page=$(env PATH="$prefix/bin:/usr/bin:/bin" MANPATH= man -w talvika-cli 2>&1) || true
[ "$page" = "$prefix/share/man/man1/talvika-cli.1" ] || fail "man -w talvika-cli finds \"$page\""
completion=$(env HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" XDG_DATA_HOME= XDG_DATA_DIRS= bash -c \
    'source /usr/share/bash-completion/bash_completion && __load_completion talvika-cli && complete -p talvika-cli' 2>&1) || true
[ "$completion" = "complete -F _talvika_cli talvika-cli" ] || fail "bash-completion loads \"$completion\""

# ---- The installed talvika-cli as an ordinary user ----
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    # A per-user install belongs to its user.
    chown -R nobody:nogroup "$prefix"
else
    as_user=()
fi
mkdir -p "$home/bin" "$home/letters"
if [ "$location" = user ]; then
    carriers=$home/.local/share/talvika
else
    carriers=$prefix/$programdir
fi
ln -s "$prefix/bin/talvika-cli" "$home/bin/talvika-cli"
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$home"

# Runs talvika-cli as the user, from a folder of the user's, as the row says; its output goes to
# $top/out and $top/err.
run() {
    local how=$1
    shift
    local status=0
    case $how in
        bin_link) (cd "$home/letters" && "${as_user[@]}" env HOME="$home" XDG_DATA_HOME= "$prefix/bin/talvika-cli" "$@") ;;
        path)
            (cd "$home/letters" &&
                "${as_user[@]}" env HOME="$home" XDG_DATA_HOME= PATH="$prefix/bin:/usr/bin:/bin" talvika-cli "$@")
            ;;
        link_to_the_link) (cd "$home/letters" && "${as_user[@]}" env HOME="$home" XDG_DATA_HOME= "$home/bin/talvika-cli" "$@") ;;
    esac <"$top/in" >"$top/out" 2>"$top/err" || status=$?
    return $status
}

text='Привет из bin/'
for how in bin_link path link_to_the_link; do
    printf '%s\n' "$text" >"$top/in"
    run "$how" encode || fail "$how: encode failed: $(cat "$top/err")"
    [ -f "$carriers/Code.code" ] || fail "$how: no Code.code in $carriers: $(ls -A "$carriers")"
    if [ "$location" = user ]; then
        [ -z "$(ls -A "$prefix/$programdir" | grep -v '^talvika')" ] || fail "$how: $programdir/ holds $(ls -A "$prefix/$programdir")"
        [ "$(stat -c %a "$carriers")" = 700 ] || fail "$how: $carriers has mode $(stat -c %a "$carriers")"
    fi
    [ -z "$(ls -A "$prefix/bin" | grep -v '^talvika')" ] || fail "$how: bin/ holds $(ls -A "$prefix/bin")"
    [ -z "$(ls -A "$home/letters")" ] || fail "$how: the current folder holds $(ls -A "$home/letters")"
    : >"$top/in"
    run "$how" decode || fail "$how: decode failed: $(cat "$top/err")"
    [ "$(cat "$top/out")" = "$text" ] || fail "$how: decode gave \"$(cat "$top/out")\""
    run "$how" info || fail "$how: info failed: $(cat "$top/err")"
    [ "$(head -n 1 "$top/out")" = "File: $carriers/Code.code" ] ||
        fail "$how: info describes $(head -n 1 "$top/out")"
    rm -f "$carriers/Code.code"
done

# A carrier folder that the user may read but not write, as a system-wide install has.
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$carriers"
    chown root:root "$carriers"
else
    chmod 555 "$carriers"
fi
printf '%s\n' "$text" >"$top/in"
status=0
run bin_link encode || status=$?
[ "$status" -eq 1 ] || fail "encode in a folder the user may not write ended with $status"
expected_error="talvika-cli: Cannot create file \"$carriers/Code.bmp\". Permission denied."
[ "$(cat "$top/err")" = "$expected_error" ] || fail "encode in a folder the user may not write said: $(cat "$top/err")"
chmod 755 "$carriers"
[ -z "$(ls -A "$carriers" | grep -v '^talvika')" ] || fail "the failed encode left $(ls -A "$carriers")"

# ---- The README's steps to remove it again ----
# The carrier files that the programs made, and a temporary that a killed save left, are there.
touch "$carriers/Code.code" "$carriers/Code.bmp" "$carriers/.Code.bmp.talvika-save.0123456789abcdef"
xargs -d '\n' rm -f -- <"$build_dir/install_manifest.txt"
rm -f "$carriers/Code.code" "$carriers/Code.bmp" "$carriers"/.Code.bmp.talvika-save.*
if [ "$location" = user ]; then
    rmdir "$carriers" || fail "the carrier folder stays: $(ls -A "$carriers")"
else
    rmdir "$prefix/lib/talvika" "$prefix/share/doc/talvika" || fail "the README's rmdir failed"
fi
left=$(find "$prefix" "$home/.local/share" ! -type d 2>/dev/null)
[ -z "$left" ] || fail "the README's steps to remove the install leave $left"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: the install has its layout, and its talvika-cli stores the carrier in $carriers/"
