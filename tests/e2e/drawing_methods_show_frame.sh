#!/usr/bin/env bash
# Each demo shows the same composition in the two software ways of drawing as it does with the
# display surfaces' blits (escape_ends_demo.sh checks the programs as they are): software
# rendering over the display surfaces, and software rendering copied to the window without
# display surfaces. Each run ends cleanly on Escape with every allocation returned.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

for demo in sprite_layout sprite_list; do
    for program in "${demo}_software" "${demo}_gdi"; do
        dir=$(e2e_run_dir "$program")
        e2e_start "$program" "$dir"
        pid=$E2E_PID
        e2e_wait_running "$pid" "$dir" "$E2E_EXPECTED/$demo.txt"
        e2e_check_frame "$E2E_WINDOW" "$E2E_EXPECTED/$demo.frame"
        e2e_press_escape "$E2E_WINDOW"
        e2e_wait_exit "$pid"
        e2e_check_code "$program" "$dir" 0 "$E2E_CODE"
        e2e_check_console "$dir" "$E2E_EXPECTED/$demo.txt"
        e2e_check_log "$dir" "${E2E_LOG_NORMAL_RUN[@]}"
    done
done

e2e_finish
