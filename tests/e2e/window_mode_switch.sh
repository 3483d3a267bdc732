#!/usr/bin/env bash
# Switching a running engine between window and full screen: the window shows its frame, the
# full-screen mode (640 x 480 x 16, emulated) fills the desktop with the same frame scaled to
# fit, and back in a window the frame is as before. The program ends cleanly on Escape.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

# wait_for_stage <run dir> <pid> <text>: waits until the program has announced the stage.
wait_for_stage() {
    local dir=$1 pid=$2 text=$3 deadline=$((SECONDS + E2E_TIMEOUT))
    until grep -qx "$text" "$dir/stdout.txt" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || e2e_abort "the program ended before the stage '$text'"
        ((SECONDS < deadline)) || e2e_abort "the program never reached the stage '$text'"
        sleep 0.1
    done
}

press_space() {
    xdotool windowfocus --sync "$1"
    xdotool keydown space
    sleep 0.2
    xdotool keyup space
}

dir=$(e2e_run_dir window_mode_switch)
draws="$dir/frame.txt"
printf '100 80 kaeru1.png\n300 200 kaeru1.png\n' >"$draws"

e2e_start window_mode_switch "$dir"
pid=$E2E_PID
wait_for_stage "$dir" "$pid" "window"
window=$(xdotool search --sync --onlyvisible --name '^Vaskel$' | head -n 1)
e2e_check_frame "$window" "$draws"

press_space "$window"
wait_for_stage "$dir" "$pid" "full screen"
e2e_check_frame root "$draws"

press_space "$window"
wait_for_stage "$dir" "$pid" "window again"
e2e_check_frame "$window" "$draws"

e2e_press_escape "$window"
e2e_wait_exit "$pid"
e2e_check_code window_mode_switch "$dir" 0 "$E2E_CODE"
e2e_check_log "$dir" "${E2E_LOG_NORMAL_RUN[@]}"
e2e_finish
