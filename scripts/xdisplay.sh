# Sourced by the run and test scripts: starts a virtual X display (Xvfb) when
# none is usable, exports DISPLAY and stops it again on exit.
#   orvo_start_display [with-window-manager]
# ORVO_SCREEN sets the screen's size and depth (default 1280x1024x24).
orvo_display_pid=""
orvo_wm_pid=""

orvo_stop_display() {
    [ -n "$orvo_wm_pid" ] && kill "$orvo_wm_pid" 2>/dev/null || true
    [ -n "$orvo_display_pid" ] && kill "$orvo_display_pid" 2>/dev/null || true
    orvo_wm_pid=""
    orvo_display_pid=""
}

orvo_start_display() {
    # Xvfb picks a free display itself and writes its number once it accepts
    # connections: displays started side by side never race for one number.
    numberfile=$(mktemp) || return 1
    Xvfb -displayfd 3 -screen 0 "${ORVO_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
    orvo_display_pid=$!
    i=0
    until [ -s "$numberfile" ]; do
        i=$((i + 1))
        if [ "$i" -gt 300 ] || ! kill -0 "$orvo_display_pid" 2>/dev/null; then
            rm -f "$numberfile"; echo "Xvfb did not start" >&2; return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$numberfile")"
    rm -f "$numberfile"
    trap orvo_stop_display EXIT INT TERM
    if [ "${1:-}" = "with-window-manager" ] && command -v openbox >/dev/null 2>&1; then
        # Windows mapped before the window manager runs are never framed. One
        # that ended before it ran is started again; the bound is a failure's,
        # generous for a machine busy with other builds and tests.
        wmlog=$(mktemp) || return 1
        started=$(date +%s)
        until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
            if ! orvo_running "$orvo_wm_pid"; then
                openbox >>"$wmlog" 2>&1 &
                orvo_wm_pid=$!
            fi
            if [ $(( $(date +%s) - started )) -gt 180 ]; then
                echo "the window manager did not start:" >&2; cat "$wmlog" >&2; rm -f "$wmlog"; return 1
            fi
            sleep 0.1
        done
        rm -f "$wmlog"
    fi
}

# True while the process runs (a child that ended but was not yet waited for
# still answers kill -0).
orvo_running() {  # pid
    [ -n "$1" ] || return 1
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

orvo_have_display() {
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}
