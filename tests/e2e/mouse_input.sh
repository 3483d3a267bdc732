#!/usr/bin/env bash
# The mouse as a game reads it, driven through XTEST with xdotool: the position in a window and
# in an emulated full-screen mode (640 x 480 scaled onto the 1024 x 768 desktop: window pixels
# map back to the mode's), setting the position, the buttons and the wheel.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

# start_probe <run dir> <args...>: starts input_probe there; sets E2E_PID.
start_probe() {
    local dir=$1
    shift
    local program="$VASKEL_BINARY_DIR/input_probe"
    [[ -x "$program" ]] || e2e_abort "$program is not built"
    (cd "$dir" && exec "$program" "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    E2E_PID=$!
    E2E_PIDS+=("$E2E_PID")
}

# expect_line <run dir> <pid> <line>: waits until the program has printed the line.
expect_line() {
    local dir=$1 pid=$2 text=$3 deadline=$((SECONDS + 10))
    until grep -qx "$text" "$dir/stdout.txt" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= deadline)); then
            e2e_fail "no line '$text'; the program printed:"
            tail -n 5 "$dir/stdout.txt" >&2
            return
        fi
        sleep 0.05
    done
}

# probe_window <run dir> <pid>: waits for "ready" and prints the program's window id.
probe_window() {
    local dir=$1 pid=$2 deadline=$((SECONDS + E2E_TIMEOUT)) id
    until grep -qx ready "$dir/stdout.txt" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || e2e_abort "input_probe ended before it was ready"
        ((SECONDS < deadline)) || e2e_abort "input_probe not ready after ${E2E_TIMEOUT}s"
        sleep 0.1
    done
    for id in $(xdotool search --onlyvisible --name '^Vaskel$' 2>/dev/null); do
        if [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$pid" ]]; then
            echo "$id"
            return
        fi
    done
    e2e_abort "no window of input_probe"
}

# check_location <x> <y>: the pointer's place on the desktop.
check_location() {
    local where
    where=$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')
    [[ "$where" == "$1 $2 " ]] || e2e_fail "pointer at ($where), expected ($1 $2)"
}

# buttons_and_wheel <run dir> <pid>: each button down and up, then the wheel both ways.
buttons_and_wheel() {
    local dir=$1 pid=$2 held=0 button bit
    for button in 1 3 2 8 9; do
        case $button in
            1) bit=1 ;; 3) bit=2 ;; 2) bit=4 ;; 8) bit=8 ;; 9) bit=16 ;;
        esac
        xdotool mousedown "$button"
        held=$((held | bit))
        expect_line "$dir" "$pid" "buttons $held"
    done
    for button in 1 3 2 8 9; do
        xdotool mouseup "$button"
    done
    expect_line "$dir" "$pid" "buttons 0"
    xdotool click --repeat 3 --delay 30 4
    expect_line "$dir" "$pid" "wheel 3"
    xdotool click --repeat 5 --delay 30 5
    expect_line "$dir" "$pid" "wheel -2"
}

finish_probe() {
    local dir=$1 pid=$2 window=$3
    e2e_press_escape "$window"
    e2e_wait_exit "$pid"
    e2e_check_code input_probe "$dir" 0 "$E2E_CODE"
}

# In a window: positions relative to the client area, also outside it.
dir=$(e2e_run_dir window)
start_probe "$dir"
pid=$E2E_PID
window=$(probe_window "$dir" "$pid")
eval "$(xdotool getwindowgeometry --shell "$window")"
check_location $((X + 320)) $((Y + 240))
expect_line "$dir" "$pid" "mouse 320 240"
xdotool mousemove --window "$window" 100 50
expect_line "$dir" "$pid" "mouse 100 50"
xdotool mousemove --window "$window" 639 479
expect_line "$dir" "$pid" "mouse 639 479"
xdotool mousemove --window "$window" 700 -5
expect_line "$dir" "$pid" "mouse 700 -5"
xdotool mousemove --window "$window" 10 20
buttons_and_wheel "$dir" "$pid"
finish_probe "$dir" "$pid" "$window"

# Full screen: the mode's 640 x 480 shown at 1.6 times on the desktop.
dir=$(e2e_run_dir fullscreen)
start_probe "$dir" fullscreen
pid=$E2E_PID
window=$(probe_window "$dir" "$pid")
check_location 512 384
expect_line "$dir" "$pid" "mouse 320 240"
xdotool mousemove 160 80
expect_line "$dir" "$pid" "mouse 100 50"
xdotool mousemove 1023 767
expect_line "$dir" "$pid" "mouse 639 479"
xdotool mousemove 0 0
expect_line "$dir" "$pid" "mouse 0 0"
buttons_and_wheel "$dir" "$pid"
finish_probe "$dir" "$pid" "$window"
e2e_finish
