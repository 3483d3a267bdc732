#!/usr/bin/env bash
# While one demo runs, a second one (same default window class) refuses to start: InitEngine
# fails, the program returns -1 without opening its console, and its log says why and still
# runs the shutdown. The first instance is unaffected.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

first_dir=$(e2e_run_dir first)
e2e_start sprite_layout "$first_dir"
first=$E2E_PID
e2e_wait_running "$first" "$first_dir" "$E2E_EXPECTED/sprite_layout.txt"
first_window=$E2E_WINDOW

for demo in sprite_list sprite_layout; do
    dir=$(e2e_run_dir "second-$demo")
    e2e_start "$demo" "$dir"
    e2e_wait_exit "$E2E_PID"
    e2e_check_code "second $demo" "$dir" 255 "$E2E_CODE"
    if [[ -s "$dir/stdout.txt" ]]; then
        e2e_fail "second $demo printed to its console:"
        cat "$dir/stdout.txt" >&2
    fi
    e2e_check_log "$dir" \
        "=システムの情報を出力します" \
        "=ＣＯＭの初期化... 成功しました" \
        "= ソフトの二重起動検査... 二重起動されています、ソフトを終了します" \
        "=ＣＯＭを終了... 完了" \
        $'=Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0'
    if grep -q "ウインドウクラスを登録します" "$dir/Log.txt" 2>/dev/null; then
        e2e_fail "second $demo went on to register its window class"
    fi
done

e2e_press_escape "$first_window"
e2e_wait_exit "$first"
e2e_check_code "first sprite_layout" "$first_dir" 0 "$E2E_CODE"
e2e_check_console "$first_dir" "$E2E_EXPECTED/sprite_layout.txt"
e2e_check_log "$first_dir" "${E2E_LOG_NORMAL_RUN[@]}"

e2e_finish
