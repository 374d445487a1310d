#!/bin/sh
# The real application under the X display: it starts one window, a second
# launch on the same display exits at once without a window while the first
# keeps running, a launch on another display opens its own window, a copy
# killed outright leaves no lock behind, and Ctrl+Q ends it.
set -eu
app="$1"
title="Orvo File Conversion Utility"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display" >&2; exit 1; }
main_display=$DISPLAY
pids=""

cleanup() {
    for p in $pids; do kill -9 "$p" 2>/dev/null || true; done
    [ -n "${other_xvfb:-}" ] && kill "$other_xvfb" 2>/dev/null || true
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

windows() {  # [display]
    DISPLAY=${1:-$main_display} xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l
}

# Waits on a state; the count of tenths is only the bound of a failure.
wait_for() {  # condition, tenths of a second
    n=0
    while ! eval "$1"; do
        n=$((n + 1)); [ "$n" -lt "$2" ] || return 1; sleep 0.1
    done
}

"$app" --ignored-argument &
first=$!; pids="$pids $first"
wait_for '[ "$(windows)" -ge 1 ]' 1200 || fail "no window"
[ "$(windows)" -eq 1 ] || fail "more than one window"

# The second launch on the same display ends by itself: a hang is caught by the bound.
timeout 120 "$app" "some file.wav" || fail "second launch failed or hung"
[ "$(windows)" -eq 1 ] || fail "second launch opened a window"
kill -0 "$first" 2>/dev/null || fail "first instance ended"

win=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
geometry=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$geometry" = "420x720" ] || fail "window is $geometry"

# Another display (another seat, a test's virtual screen) starts a copy of its own.
d=150
while [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d + 1)); done
other=":$d"
Xvfb "$other" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
other_xvfb=$!
wait_for 'DISPLAY="$other" xdpyinfo >/dev/null 2>&1' 600 || fail "second X display did not start"
DISPLAY="$other" "$app" &
elsewhere=$!; pids="$pids $elsewhere"
wait_for '[ "$(windows "$other")" -ge 1 ]' 1200 || fail "no window on the second display"
kill -0 "$first" 2>/dev/null || fail "first instance ended"
kill "$elsewhere"; wait "$elsewhere" 2>/dev/null || true

# A copy that is killed outright leaves no lock that stops the next start.
kill -9 "$first"; wait "$first" 2>/dev/null || true
wait_for '[ "$(windows)" -eq 0 ]' 600 || fail "killed window stays"
"$app" &
first=$!; pids="$pids $first"
wait_for '[ "$(windows)" -ge 1 ]' 1200 || fail "no window after a copy was killed"

# Ctrl+Q, pressed again every few seconds while the application runs: a key
# that reaches a window still making itself ready (slow under a sanitizer, on
# a loaded machine) does nothing.
win=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
quit_while_running() {
    n=0
    while kill -0 "$first" 2>/dev/null; do
        if [ $((n % 50)) -eq 0 ]; then
            xdotool windowfocus --sync "$win" 2>/dev/null || true
            xdotool key --clearmodifiers ctrl+q 2>/dev/null || true
        fi
        n=$((n + 1)); [ "$n" -lt 1200 ] || return 1; sleep 0.1
    done
}
quit_while_running || fail "Ctrl+Q did not end the application"
wait "$first" || fail "application exited with status $?"
echo "ok: one instance per display, a killed copy leaves no lock, 420x720 window, Ctrl+Q"
