#!/usr/bin/env bash
# A close request on the window (what a window manager's close button sends) ends each demo
# normally: code 0, the same console output, and a log that runs through the whole shutdown.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

for demo in sprite_layout sprite_list; do
    dir=$(e2e_run_dir "$demo")
    e2e_start "$demo" "$dir"
    pid=$E2E_PID
    e2e_wait_running "$pid" "$dir" "$E2E_EXPECTED/$demo.txt"
    e2e_close_window "$E2E_WINDOW"
    e2e_wait_exit "$pid"
    e2e_check_code "$demo" "$dir" 0 "$E2E_CODE"
    e2e_check_console "$dir" "$E2E_EXPECTED/$demo.txt"
    e2e_check_log "$dir" "${E2E_LOG_NORMAL_RUN[@]}"
done

e2e_finish
