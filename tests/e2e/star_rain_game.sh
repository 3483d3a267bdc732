#!/usr/bin/env bash
# Plays star_rain to its end under Xvfb with scripted input: keys through XTEST (a double tap of
# Left sent as one burst, so both presses may fall into one frame), mouse clicks beside and on
# the basket, and a virtual pad's stick and button. Every turn the game reports must match an
# independent model of the rules (lib/star_rain_model.py), the game must end on its game-over
# screen with the expected score, and the new best score must be saved in the per-user folder.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display
command -v xdotool >/dev/null || e2e_abort "xdotool is missing (scripts/setup installs it)"

BOARD_X=152 CELL=48  # the board's left edge and cell size in the game's window
dir=$(e2e_run_dir star_rain)
xdg="$dir/xdg"
mkdir -p "$xdg/star_rain"
echo 40 >"$xdg/star_rain/highscore.txt"  # a best score from an earlier game, to be beaten
pad="$dir/pad.txt"
: >"$pad"
program="$VASKEL_BINARY_DIR/star_rain_pad"
[[ -x "$program" ]] || e2e_abort "$program is not built"
(cd "$dir" && XDG_DATA_HOME="$xdg" VASKEL_TEST_PAD_COMMANDS="$pad" exec "$program" \
    >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
pid=$!
E2E_PIDS+=("$pid")

# wait_line <extended regex>: waits until the game has printed a matching line.
wait_line() {
    local deadline=$((SECONDS + 15))
    until grep -qE "$1" "$dir/stdout.txt" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= deadline)); then
            echo "the game printed:" >&2
            tail -n 5 "$dir/stdout.txt" >&2
            e2e_abort "no line matching '$1'"
        fi
        sleep 0.05
    done
}

wait_line '^ready$'
window=""
for id in $(xdotool search --onlyvisible --name '^Star Rain' 2>/dev/null); do
    [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$pid" ]] && window=$id
done
[[ -n "$window" ]] || e2e_abort "no window of star_rain"
xdotool windowfocus --sync "$window"
sleep 0.2

tap() { xdotool keydown "$1" keyup "$1"; }
hold_pad() {  # hold_pad <axis|button> <index> <value>: held for a while, then let go
    echo "$1 $2 $3" >>"$pad"
    sleep 0.15
    echo "$1 $2 0" >>"$pad"
    sleep 0.15
}

tap space
wait_line '^start$'

turns=0
column=3
moves=()
# play <device> <what> <moves...>: one input, then waits for the turns it plays.
play() {
    local device=$1 what=$2 x
    shift 2
    case "$device:$what" in
        key:*) tap "$what" ;;
        keys:*) xdotool keydown "$what" keyup "$what" keydown "$what" keyup "$what" ;;
        click:*)
            case $what in left) x=$((column - 1)) ;; right) x=$((column + 1)) ;; *) x=$column ;; esac
            xdotool mousemove --window "$window" $((BOARD_X + x * CELL + CELL / 2)) 240 click 1
            ;;
        pad:left) hold_pad axis 0 -32768 ;;
        pad:right) hold_pad axis 0 32767 ;;
        pad:a) hold_pad button 0 1 ;;
    esac
    moves+=("$@")
    turns=$((turns + $#))
    wait_line "^turn $turns "
    column=$(grep "^turn $turns " "$dir/stdout.txt" | sed 's/.* column \([0-9]*\) .*/\1/')
}

play key Left -1
play key Right 1
play click right 1
play click left -1
play pad left -1
play pad right 1
play pad a 0
play key space 0      # a star lands in the basket
play click on 0
play key Right 1      # into a rock: a life lost
play key Right 1
play key Right 1      # a gem
play pad left -1
play key space 0      # a star
play keys Left -1 -1  # two turns from one burst of taps
play click left -1    # a gem
play click right 1
play pad a 0          # a star
play key space 0      # the level has fallen through: game over
wait_line '^gameover '

python3 "$E2E_LIB/star_rain_model.py" "$VASKEL_SOURCE_DIR/demos/star_rain/level.txt" 40 \
    "${moves[@]}" >"$dir/model.txt"
grep -E '^(turn|gameover) ' "$dir/stdout.txt" >"$dir/played.txt"
if ! cmp -s "$dir/model.txt" "$dir/played.txt"; then
    e2e_fail "the turns played differ from the model of the rules:"
    diff -u "$dir/model.txt" "$dir/played.txt" >&2 || true
fi
# 10 + 50 + 10 + 50 + 10, worked out by hand from level.txt for these moves.
[[ "$(tail -n 1 "$dir/played.txt")" == "gameover score 130 high 130" ]] ||
    e2e_fail "expected 'gameover score 130 high 130', got '$(tail -n 1 "$dir/played.txt")'"
[[ "$(cat "$xdg/star_rain/highscore.txt")" == 130 ]] ||
    e2e_fail "the saved best score is '$(cat "$xdg/star_rain/highscore.txt")', expected 130"

# The game-over screen: its red banner (200, 40, 70) below the dimmed board, beside the title.
sleep 0.3
shot="$dir/gameover.png"
import -window "$window" "$shot"
for point in 130,225 510,155; do
    colour=$(convert "$shot" -crop "1x1+${point%,*}+${point#*,}" -depth 8 txt:- |
        sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p')
    read -r r g b <<<"$colour"
    if ((r < 192 || r > 208 || g < 32 || g > 48 || b < 62 || b > 78)); then
        e2e_fail "the game-over banner is not shown at ($point): colour '$colour'"
    fi
done

e2e_press_escape "$window"
e2e_wait_exit "$pid"
e2e_check_code star_rain "$dir" 0 "$E2E_CODE"
e2e_check_log "$dir" "${E2E_LOG_NORMAL_RUN[@]}"
e2e_finish
