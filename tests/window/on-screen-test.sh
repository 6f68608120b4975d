#!/usr/bin/env bash
# Starts the built window on a virtual X display, through a link as an install has it, and clicks
# its buttons with the mouse, as a user would: Button1 must leave the carrier file beside the
# program file, Button2 must read it back and leave it at rest, and a decode without a carrier
# file must open an error box titled "Тальвика". The window opens where it was designed, and at
# scale 2 it moves just enough to fit the screen; under a window manager (openbox) that frame and
# all. Exits 77 (skipped) only when no X server can be started.
# Usage: on-screen-test.sh TALVIKA TALVIKA_CLI LOCATION   (LOCATION is program or user, where the
# build keeps its carrier files)
set -euo pipefail

talvika=$1
talvika_cli=$2
location=$3
export LC_ALL=C.UTF-8

folder=$(mktemp -d)
server_pid=
window_pid=
manager_pid=
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
    [ -n "$manager_pid" ] && kill "$manager_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$folder"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "SKIP: Xvfb or xdotool is not installed"
    exit 77
fi

# A display of our own of the given size, on a free number: Xvfb writes the number once it
# accepts clients.
start_display() {
    # The file is there before the server starts, so that it can be read at once.
    : >"$folder/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
    server_pid=$!
    display=
    for _ in $(seq 100); do
        display=$(cat "$folder/display")
        [ -n "$display" ] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$display" ]; then
        echo "SKIP: Xvfb did not start" >&2
        cat "$folder/xvfb.log" >&2
        exit 77
    fi
    export DISPLAY=":$display"
}
start_display 1280x1024

wait_for() {
    for _ in $(seq 100); do
        if eval "$1"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The carrier file lands in the program folder, the folder of the running file. The window starts
# through a link in bin/, as an install starts it, and its carrier must land beside the file
# itself, never beside the link; or, in a build that keeps it in the user's data folder, there.
programs=$folder/lib/talvika
carriers=$programs
[ "$location" = user ] && carriers=$folder/data/talvika
mkdir -p "$programs" "$folder/bin"
cp "$talvika" "$programs/talvika"
ln -s ../lib/talvika/talvika "$folder/bin/talvika"
XDG_DATA_HOME=$folder/data "$folder/bin/talvika" >"$folder/talvika.log" 2>&1 &
window_pid=$!

window=$(timeout 20 xdotool search --sync --limit 1 --name '^Тальвика текста$' 2>/dev/null | head -n 1) || true
[ -n "$window" ] || fail "no window titled «Тальвика текста»"
title=$(xdotool getwindowname "$window")
[ "$title" = "Тальвика текста" ] || fail "the window is titled «$title»"
xprop -id "$window" WM_CLASS | grep -q '"talvika", "talvika"' || fail "WM_CLASS is $(xprop -id "$window" WM_CLASS)"
# The window may be found by its title a moment before its icon is set, on a busy machine.
wait_for "xprop -id '$window' _NET_WM_ICON | grep -q 'Icon (64 x 64)'" || fail "the window has no icon of its own"
icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME)
[ "$icon_name" = '_NET_WM_ICON_NAME(UTF8_STRING) = "Тальвика"' ] || fail "the icon text is $icon_name"

# Where a window opens, in the screen's pixels: "X Y WIDTH", with no window manager to move it.
placement() {
    xdotool getwindowgeometry --shell "$1" | awk -F= '/^(X|Y|WIDTH)=/ { printf "%s ", $2 }'
}
[ "$(placement "$window")" = "192 114 528 " ] || fail "the window opens at $(placement "$window")"

click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Button1 at 16,16 by 81x25: the source field's first line goes into the carrier file.
click 56 28
wait_for '[ -f "$carriers/Code.code" ]' || fail "Button1 left no Code.code in $carriers: $(ls -R "$folder")"
[ "$(ls "$folder/bin")" = talvika ] || fail "Button1 wrote into bin/: $(ls "$folder/bin")"
text=$("$talvika_cli" decode "$carriers/Code.code")
[ "$text" = "Исходный текст" ] || fail "Code.code holds «$text»"

# Button2 at 272,16 by 97x25: the file is read under its working name and comes to rest again.
click 320 28
sleep 1
[ -f "$carriers/Code.code" ] && [ ! -e "$carriers/Code.bmp" ] || fail "Button2 left $(ls "$carriers")"

# Without a carrier file, Button2 opens the error box with the application's title.
rm "$carriers/Code.code"
click 320 28
timeout 20 xdotool search --sync --limit 1 --name '^Тальвика$' >/dev/null 2>&1 || fail "no error box titled «Тальвика»"
kill -0 "$window_pid" 2>/dev/null || fail "the program ended: $(cat "$folder/talvika.log")"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true

# At scale 2 the screen of 1280 by 1024 pixels is 640 by 512 to the window, which would reach
# 720 at its designed place: it moves left just enough, to 112 (224 in the screen's pixels).
QT_SCALE_FACTOR=2 "$folder/bin/talvika" >"$folder/talvika.log" 2>&1 &
window_pid=$!
window=$(timeout 20 xdotool search --sync --limit 1 --name '^Тальвика текста$' 2>/dev/null | head -n 1) || true
[ -n "$window" ] || fail "no window at scale 2"
[ "$(placement "$window")" = "224 228 1056 " ] || fail "at scale 2 the window opens at $(placement "$window")"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=

# Under a window manager the frame is known only once the manager has framed the window; then the
# whole frame, title bar and borders, is placed on the screen: at scale 2 on 1280 by 1024 it
# moves left just enough, on 1280 by 720 up as well. "LEFT TOP RIGHT BOTTOM" of the frame, in the
# screen's pixels.
frame_of() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r left right top bottom <<<"$extents"
    eval "$(xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { print "X=" $2 } /Absolute upper-left Y/ { print "Y=" $2 }
        /^ *Width/ { print "WIDTH=" $2 } /^ *Height/ { print "HEIGHT=" $2 }' | tr -d ' ')"
    echo "$((X - left)) $((Y - top)) $((X + WIDTH + right)) $((Y + HEIGHT + bottom))"
}
if command -v openbox >/dev/null; then
    for screen in 1280x1024 1280x720; do
        start_display "$screen"
        openbox >"$folder/openbox.log" 2>&1 &
        manager_pid=$!
        # Openbox names itself on the root window a moment before it manages new windows.
        wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window" || fail "openbox did not start"
        sleep 0.5
        QT_SCALE_FACTOR=2 "$folder/bin/talvika" >"$folder/talvika.log" 2>&1 &
        window_pid=$!
        window=$(timeout 20 xdotool search --sync --limit 1 --name '^Тальвика текста$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] || fail "no window under openbox on $screen"
        # The frame extents come once openbox has framed the window, and the window moves after them.
        wait_for "xprop -id $window _NET_FRAME_EXTENTS | grep -q '= [1-9]'" || fail "openbox set no frame extents"
        width=${screen%x*}
        height=${screen#*x}
        placed() {
            read -r left top right bottom <<<"$(frame_of "$window")"
            [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$width" ] && [ "$bottom" -le "$height" ] \
                && [ "$right" -ge $((width - 2)) ] && { [ "$height" -gt 720 ] || [ "$bottom" -ge $((height - 2)) ]; }
        }
        wait_for placed || fail "on $screen at scale 2 the frame lies at $(frame_of "$window")"
        kill "$window_pid" "$manager_pid"
        wait "$window_pid" "$manager_pid" 2>/dev/null || true
        window_pid=
        manager_pid=
        kill "$server_pid"
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    done
else
    echo "openbox is not installed: the frame's place under a window manager is not checked" >&2
fi
echo "PASS: the window encodes, decodes and reports on screen"
