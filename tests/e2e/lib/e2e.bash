# e2e.bash: shared steps of the end-to-end tests, sourced by tests/e2e/*.sh.
# shellcheck shell=bash disable=SC2034  # the variables set here are read by the test scripts
#
# The tests run the real demo programs in a real X window: $DISPLAY when one is set (scripts/test
# starts one Xvfb for the whole run), else an Xvfb of their own. Each demo instance runs in its
# own temporary directory holding a copy of demos/pic, so its Log.txt is its own.

set -euo pipefail

: "${VASKEL_SOURCE_DIR:?set VASKEL_SOURCE_DIR to the source tree}"
: "${VASKEL_BINARY_DIR:?set VASKEL_BINARY_DIR to the build tree}"

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_EXPECTED="$E2E_LIB/../expected"
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/vaskel-e2e.XXXXXX")
E2E_PIDS=()      # demo processes started here, stopped on exit if still running
E2E_XVFB_PID=""
E2E_FAILURES=0

# Seconds to wait for a window to appear or a demo to end before the test gives up.
E2E_TIMEOUT=${E2E_TIMEOUT:-30}

# e2e_stop <pid>: asks a process started here to end, and kills it if it does not (a demo that
# hangs in its shutdown ignores the request).
e2e_stop() {
    local pid=$1 tries=0
    kill "$pid" 2>/dev/null || return 0
    while kill -0 "$pid" 2>/dev/null && [[ "$(ps -o stat= -p "$pid")" != Z* ]] && ((tries < 50)); do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        e2e_stop "$pid"
    done
    if [[ -n "$E2E_XVFB_PID" ]]; then
        e2e_stop "$E2E_XVFB_PID"
    fi
    rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

# A failed check: reported, and the test goes on so that one run shows every difference.
e2e_fail() {
    echo "FAIL: $*" >&2
    E2E_FAILURES=$((E2E_FAILURES + 1))
}

# A failure after which nothing else can be checked.
e2e_abort() {
    echo "FAIL: $*" >&2
    exit 1
}

e2e_finish() {
    if ((E2E_FAILURES > 0)); then
        echo "$E2E_FAILURES check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# Uses $DISPLAY, or starts Xvfb on a display number it picks itself (-displayfd).
e2e_use_display() {
    if [[ -n "${DISPLAY:-}" ]]; then
        return
    fi
    local number_file="$E2E_WORK/xvfb-display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" \
        >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [[ ! -s "$number_file" ]]; do
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || e2e_abort "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
        ((SECONDS < deadline)) || e2e_abort "Xvfb gave no display number"
        sleep 0.05
    done
    local number
    number=$(head -n 1 "$number_file")
    export DISPLAY=":$number"
}

# Makes a fresh run directory with a copy of the demos' pictures; prints its path.
e2e_run_dir() {
    local dir="$E2E_WORK/$1"
    mkdir -p "$dir"
    cp -R "$VASKEL_SOURCE_DIR/demos/pic" "$dir/pic"
    echo "$dir"
}

# e2e_start <demo> <run dir>: starts the demo in the background with the run directory as its
# current directory, console output in stdout.txt and stderr.txt there. Sets E2E_PID.
e2e_start() {
    local demo=$1 dir=$2
    local program="$VASKEL_BINARY_DIR/$demo"
    [[ -x "$program" ]] || e2e_abort "$program is not built"
    (cd "$dir" && exec "$program" >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    E2E_PID=$!
    E2E_PIDS+=("$E2E_PID")
}

# e2e_show_state <pid>: what a stuck demo was doing, for the test's output.
e2e_show_state() {
    local pid=$1 id log
    echo "windows titled Vaskel (id, pid, map state):" >&2
    for id in $(xdotool search --name '^Vaskel$' 2>/dev/null); do
        echo "  $id $(xdotool getwindowpid "$id" 2>/dev/null)" \
            "$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^ *Map State: //p')" >&2
    done
    log="$(readlink "/proc/$pid/cwd" 2>/dev/null)/Log.txt"
    if [[ -f "$log" ]]; then
        echo "last lines of its Log.txt:" >&2
        tail -n 8 "$log" | tr -d '\r' >&2
    fi
}

# e2e_wait_running <pid> <run dir> <expected console>: waits until the demo is in its frame
# loop, shown by its console output being complete (it prints its messages after the engine has
# started and before the first frame), then finds its window titled "Vaskel" and sets E2E_WINDOW
# to its id. Windows of that title can come and go while the engine starts, so none is taken
# before then. Aborts when the process ends first or the time runs out.
e2e_wait_running() {
    local pid=$1 dir=$2 expected=$3 deadline=$((SECONDS + E2E_TIMEOUT)) id lines
    lines=$(wc -l <"$expected")
    E2E_WINDOW=""
    while :; do
        local printed=0
        if [[ -f "$dir/stdout.txt" ]]; then
            printed=$(wc -l <"$dir/stdout.txt")
        fi
        if ((printed >= lines)); then
            for id in $(xdotool search --onlyvisible --name '^Vaskel$' 2>/dev/null); do
                if [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$pid" ]]; then
                    E2E_WINDOW=$id
                    return
                fi
            done
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            local code=0
            wait "$pid" || code=$?
            e2e_abort "process $pid ended with code $code before showing its window"
        fi
        if ((SECONDS >= deadline)); then
            e2e_show_state "$pid"
            echo "its console output so far ($printed of $lines lines):" >&2
            cat "$dir/stdout.txt" >&2 || true
            e2e_abort "process $pid not running its frame loop in a window after ${E2E_TIMEOUT}s"
        fi
        sleep 0.1
    done
}

# e2e_press_escape <window>: focuses the window (there may be no window manager to do it) and
# presses Escape through XTEST. The key is held for a moment, as a person would, so that the
# program sees it down on some frame.
e2e_press_escape() {
    xdotool windowfocus --sync "$1"
    xdotool keydown Escape
    sleep 0.2
    xdotool keyup Escape
}

# e2e_close_window <window>: the close request a window manager's close button sends.
e2e_close_window() {
    python3 "$E2E_LIB/close_window.py" "$1"
}

# e2e_wait_exit <pid>: waits for the process to end and sets E2E_CODE to its exit code.
# Aborts (the cleanup then stops the process) when it does not end in time.
e2e_wait_exit() {
    local pid=$1 deadline=$((SECONDS + E2E_TIMEOUT))
    while kill -0 "$pid" 2>/dev/null; do
        # A zombie still answers kill -0; wait reaps it below.
        if [[ "$(ps -o stat= -p "$pid" 2>/dev/null)" == Z* ]]; then
            break
        fi
        if ((SECONDS >= deadline)); then
            e2e_show_state "$pid"
            e2e_abort "process $pid did not end within ${E2E_TIMEOUT}s"
        fi
        sleep 0.1
    done
    E2E_CODE=0
    wait "$pid" || E2E_CODE=$?
}

# e2e_check_code <what> <run dir> <expected> <actual>: on a wrong code, shows the error output.
e2e_check_code() {
    if [[ "$4" != "$3" ]]; then
        e2e_fail "$1 exited with code $4, expected $3; its error output:"
        tail -n 40 "$2/stderr.txt" >&2
    fi
}

# e2e_check_console <run dir> <expected file>: the console output must match byte for byte.
e2e_check_console() {
    local dir=$1 expected=$2
    if ! cmp -s "$expected" "$dir/stdout.txt"; then
        e2e_fail "console output of $(basename "$dir") differs from $(basename "$expected"):"
        diff -u "$expected" "$dir/stdout.txt" >&2 || true
    fi
}

# e2e_check_log <run dir> <expectation>...: see check_log.py.
e2e_check_log() {
    local dir=$1
    shift
    if [[ ! -f "$dir/Log.txt" ]]; then
        e2e_fail "$(basename "$dir") wrote no Log.txt"
        return
    fi
    if ! python3 "$E2E_LIB/check_log.py" "$dir/Log.txt" "$@"; then
        e2e_fail "Log.txt of $(basename "$dir"), which reads:"
        tr -d '\r' <"$dir/Log.txt" >&2
    fi
}

# The lines every normal run writes, start-up to shutdown, in order. The timer report leaves a
# line open with a single space, so the double-start check's line begins with that space.
E2E_LOG_NORMAL_RUN=(
    "=システムの情報を出力します"
    "=Vaskel Ver2.24c"
    "~^ＯＳ  .+ \\( Build [0-9]+ .*\\)$"
    "=ＣＯＭの初期化... 成功しました"
    "=タイマーの精度を検査します"
    "~^精度結果 更新回数 マルチメディアタイマー：[0-9]+  パフォーマンスカウンター：[0-9]+$"
    "= ソフトの二重起動検査... 二重起動はされていませんでした"
    "=ウインドウクラスを登録します... 登録に成功しました"
    "=ウインドウモード起動用のウインドウを作成します"
    "=DirectInput関係初期化処理"
    "=フォントの初期化を行います"
    "=フォントの初期化は正常に終了しました"
    "=ＣＯＭを終了... 完了"
    $'=Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0'
)

# e2e_check_frame <window> <draw list>: takes screenshots of the window until one matches the
# expected frame (the first frames may not be presented yet) or the time runs out.
e2e_check_frame() {
    local window=$1 draws=$2 shot="$E2E_WORK/frame-$1.png"
    local deadline=$((SECONDS + E2E_TIMEOUT)) report="$E2E_WORK/frame-$1.txt"
    while :; do
        if import -window "$window" "$shot" 2>"$report" &&
            python3 "$E2E_LIB/check_frame.py" "$shot" "$draws" "$VASKEL_SOURCE_DIR/demos/pic" \
                2>"$report"; then
            return
        fi
        if ((SECONDS >= deadline)); then
            e2e_fail "window $window never showed the frame of $(basename "$draws"): $(cat "$report")"
            return
        fi
        sleep 0.5
    done
}
