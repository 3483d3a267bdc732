#!/usr/bin/env bash
# Text in a real window: Japanese and ASCII in the four font types, with edges, across and
# down, in each way of drawing. The screenshot's ink lies inside the rectangles the program
# measured, edged text shows its edge colour, anti-aliased text its levels, and the three ways
# give the same pixels. Each run ends on Escape with its font lines in the log and every
# allocation returned.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

shots=()
for method in hardware software gdi; do
    dir=$(e2e_run_dir "text_$method")
    # The single-instance lock lives in the run directory: other engines on this machine
    # (another test run) must not make this one a second instance.
    (cd "$dir" && XDG_RUNTIME_DIR="$dir" exec "$VASKEL_BINARY_DIR/text_show" "$method" \
        >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    pid=$!
    E2E_PIDS+=("$pid")
    deadline=$((SECONDS + E2E_TIMEOUT))
    until grep -qx ready "$dir/stdout.txt" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || e2e_abort "text_show $method ended early: $(cat "$dir/stdout.txt" "$dir/stderr.txt")"
        ((SECONDS < deadline)) || e2e_abort "text_show $method never got ready"
        sleep 0.1
    done
    window=""
    until [[ -n "$window" ]]; do
        for id in $(xdotool search --onlyvisible --name '^Vaskel$' 2>/dev/null); do
            [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$pid" ]] && window=$id
        done
        ((SECONDS < deadline)) || e2e_abort "text_show $method shows no window"
        sleep 0.1
    done
    shot="$E2E_WORK/text-$method.png"
    report="$E2E_WORK/text-$method.txt"
    until import -window "$window" "$shot" 2>"$report" &&
        python3 "$E2E_LIB/check_text.py" "$shot" "$dir/stdout.txt" 2>"$report"; do
        if ((SECONDS >= deadline)); then
            e2e_fail "text drawn the $method way: $(cat "$report")"
            break
        fi
        sleep 0.5
    done
    shots+=("$shot")
    e2e_press_escape "$window"
    e2e_wait_exit "$pid"
    e2e_check_code "text_show $method" "$dir" 0 "$E2E_CODE"
    e2e_check_log "$dir" "=システムの情報を出力します" "=フォントの初期化を行います" \
        "=フォントの初期化は正常に終了しました" "=ＣＯＭを終了... 完了" \
        $'=Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0'
done

for other in 1 2; do
    if ! python3 "$E2E_LIB/check_text.py" --same "${shots[0]}" "${shots[$other]}" 2>"$E2E_WORK/same.txt"; then
        e2e_fail "hardware and the ${other}th way of drawing differ: $(cat "$E2E_WORK/same.txt")"
    fi
done
e2e_finish
