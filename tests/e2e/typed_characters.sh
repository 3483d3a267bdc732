#!/usr/bin/env bash
# Typed characters with the input method off, as the keyboard layout makes them: keys pressed
# through XTEST with xdotool under US, Japanese, Japanese kana, German and French layouts
# (setxkbmap), and characters no key of the layout has. The character buffer holds their CP932
# bytes; a character CP932 cannot hold is left out and logged once.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

for tool in setxkbmap xdotool; do
    command -v "$tool" >/dev/null || e2e_abort "$tool is missing (scripts/setup installs x11-xkb-utils and xdotool)"
done
# The display may be shared with other tests: give it back with the layout it had.
layout_before=$(setxkbmap -query | sed -n 's/^layout: *//p')
variant_before=$(setxkbmap -query | sed -n 's/^variant: *//p')
restore_layout() {
    setxkbmap -layout "${layout_before:-us}" ${variant_before:+-variant "$variant_before"} || true
    e2e_cleanup
}
trap restore_layout EXIT

# type_with <name> <expected hex> <setxkbmap args...> -- <xdotool commands, one per word>:
# starts input_probe under the layout, sends the xdotool commands (each word one command, its
# arguments joined by ':'), and waits for the character buffer to hold the expected bytes.
# Leaves the run directory in RUN_DIR.
type_with() {
    local name=$1 expected=$2
    shift 2
    local layout=()
    while [[ $1 != -- ]]; do
        layout+=("$1")
        shift
    done
    shift
    setxkbmap "${layout[@]}" || e2e_abort "setxkbmap ${layout[*]} failed"
    local dir pid window command deadline
    dir=$(e2e_run_dir "$name")
    RUN_DIR=$dir
    (cd "$dir" && exec "$VASKEL_BINARY_DIR/input_probe" >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    pid=$!
    E2E_PIDS+=("$pid")
    deadline=$((SECONDS + E2E_TIMEOUT))
    until grep -qx ready "$dir/stdout.txt" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || e2e_abort "input_probe ended before it was ready"
        ((SECONDS < deadline)) || e2e_abort "input_probe not ready"
        sleep 0.1
    done
    window=""
    for id in $(xdotool search --onlyvisible --name '^Vaskel$' 2>/dev/null); do
        [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$pid" ]] && window=$id
    done
    [[ -n "$window" ]] || e2e_abort "no window of input_probe"
    xdotool windowfocus --sync "$window"
    sleep 0.2
    for command in "$@"; do
        IFS=: read -r -a words <<<"$command"
        xdotool "${words[@]}"
    done
    deadline=$((SECONDS + 10))
    until grep -qx "chars $expected" "$dir/stdout.txt"; do
        if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= deadline)); then
            e2e_fail "$name: expected 'chars $expected'; the program printed:"
            grep '^chars' "$dir/stdout.txt" | tail -n 3 >&2
            break
        fi
        sleep 0.05
    done
    e2e_close_window "$window"
    e2e_wait_exit "$pid"
    e2e_check_code "input_probe ($name)" "$dir" 0 "$E2E_CODE"
}

# log_count <run dir> <text>: lines of the run's Log.txt holding the text.
log_count() {
    tr -d '\r' <"$1/Log.txt" | grep -c -- "$2" || true
}

dropped="入力された文字に使用できない文字が含まれていたため取り除きました"

# US: the shift level of the layout, Return and Backspace as control codes.
type_with us 406108 -layout us -- "key:shift+2" "key:a" "key:BackSpace"
# Japanese: Shift+2 is ", the ;+ key's shifted character is +, Shift+7 is '.
type_with jp 222B270D -layout jp -- "key:shift+2" "key:shift+semicolon" "key:shift+7" "key:Return"
# Japanese kana: the keys type katakana (X gives the full-width forms): ア 0x8341, ソ 0x835C,
# whose trail byte is the backslash's code.
type_with kana 8341835C -layout jp -variant kana -- "key:kana_A" "key:kana_SO"
# German: Shift+2 is ", Shift+3 is § (0x8198); ß has no CP932 code, is left out and logged once.
type_with de 22819879 -layout de -- "key:shift+2" "key:shift+3" "key:ssharp" "key:y" "key:ssharp"
[[ "$(log_count "$RUN_DIR" "$dropped")" == 1 ]] || e2e_fail "de: the dropped ß was not logged once"
# French: Shift on the &1 key is 1, Shift on the ,? key is ?; é is left out.
type_with fr 313F61 -layout fr -- "key:shift+ampersand" "key:shift+comma" "key:eacute" "key:a"
# Characters no key of the layout has, typed by another program: ア 0x8341, ソ 0x835C. xdotool
# lends a spare key the character and takes it back after the key press; the delay keeps the
# loan until the program has read the key (between frames it reads the window system's events
# only once per frame).
type_with foreign 8341835C -layout us -- "type:--delay:300:ア" "type:--delay:300:ソ"
[[ "$(log_count "$RUN_DIR" "$dropped")" == 0 ]] || e2e_fail "foreign: a character was logged as dropped"
e2e_finish
