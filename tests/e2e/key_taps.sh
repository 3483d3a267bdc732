#!/usr/bin/env bash
# Taps shorter than a frame, driven through XTEST with xdotool: every press and release of a key
# and of the left mouse button is counted (GetKeyPressCount, GetMousePressCount), including two
# in one frame, where polling the key's state once a frame misses most of them.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display
command -v xdotool >/dev/null || e2e_abort "xdotool is missing (scripts/setup installs it)"

# start_probe <run dir> <args...>: starts input_probe there, waits for "ready", focuses its
# window; sets PID and WINDOW.
start_probe() {
    local dir=$1 deadline=$((SECONDS + E2E_TIMEOUT)) id
    shift
    (cd "$dir" && exec "$VASKEL_BINARY_DIR/input_probe" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    PID=$!
    E2E_PIDS+=("$PID")
    until grep -qx ready "$dir/stdout.txt" 2>/dev/null; do
        kill -0 "$PID" 2>/dev/null || e2e_abort "input_probe ended before it was ready"
        ((SECONDS < deadline)) || e2e_abort "input_probe not ready after ${E2E_TIMEOUT}s"
        sleep 0.1
    done
    WINDOW=""
    for id in $(xdotool search --onlyvisible --name '^Vaskel$' 2>/dev/null); do
        [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$PID" ]] && WINDOW=$id
    done
    [[ -n "$WINDOW" ]] || e2e_abort "no window of input_probe"
    xdotool windowfocus --sync "$WINDOW"
    xdotool mousemove --window "$WINDOW" 320 240
    sleep 0.2
}

# expect_line <run dir> <line>: waits until the program has printed a line matching the
# extended regular expression.
expect_line() {
    local dir=$1 text=$2 deadline=$((SECONDS + 15))
    until grep -qxE "$text" "$dir/stdout.txt" 2>/dev/null; do
        if ! kill -0 "$PID" 2>/dev/null || ((SECONDS >= deadline)); then
            e2e_fail "no line '$text'; the program's last lines of that kind:"
            grep "^${text%% *} " "$dir/stdout.txt" | tail -n 3 >&2
            return
        fi
        sleep 0.05
    done
}

finish_probe() {
    local dir=$1
    e2e_press_escape "$WINDOW"
    e2e_wait_exit "$PID"
    e2e_check_code input_probe "$dir" 0 "$E2E_CODE"
}

# At the normal frame rate: 20 taps of A and 20 clicks, each released in the same request as it
# was pressed (well within a frame), 40 ms apart.
dir=$(e2e_run_dir taps)
start_probe "$dir"
for _ in $(seq 20); do
    xdotool keydown a keyup a
    sleep 0.04
done
for _ in $(seq 20); do
    xdotool mousedown 1 mouseup 1
    sleep 0.04
done
expect_line "$dir" "taps 20 20"
expect_line "$dir" "clicks 20 20 [0-9]+"
echo "polling CheckKeyDown once a frame saw $(grep '^polled ' "$dir/stdout.txt" | tail -n 1 | cut -d' ' -f2) of the 20 taps"
finish_probe "$dir"

# Frames of a second: two taps and two clicks just after a frame starts fall into that frame.
dir=$(e2e_run_dir slow)
start_probe "$dir" slow
for what in key click; do
    frame=$(grep -c '^frame ' "$dir/stdout.txt")
    until (($(grep -c '^frame ' "$dir/stdout.txt") > frame)); do sleep 0.01; done
    if [[ $what == key ]]; then
        xdotool keydown a keyup a sleep 0.02 keydown a keyup a
    else
        xdotool mousedown 1 mouseup 1 sleep 0.02 mousedown 1 mouseup 1
    fi
done
expect_line "$dir" "taps 2 2"
expect_line "$dir" "most 2"
expect_line "$dir" "clicks 2 2 2"
finish_probe "$dir"
e2e_finish
