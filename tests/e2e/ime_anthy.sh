#!/usr/bin/env bash
# The input method for real: a D-Bus session and an IBus daemon of the test's own with the
# Anthy engine in hiragana mode. Romaji typed with xdotool into the engine's window compose
# "にほん" (cursor after the third character), Space converts it to "日本", Return commits it,
# and the character buffer then holds its CP932 bytes. Without IBus or Anthy the test fails.
# shellcheck source=lib/e2e.bash
source "$(dirname "$0")/lib/e2e.bash"
e2e_use_display

for tool in dbus-launch ibus-daemon ibus gsettings xdotool; do
    command -v "$tool" >/dev/null || e2e_abort "$tool is missing (scripts/setup installs ibus, ibus-anthy and dbus-x11)"
done
[[ -x /usr/libexec/ibus-engine-anthy ]] || e2e_abort "the Anthy engine for IBus is missing (ibus-anthy)"

# The input method's settings and sockets stay inside the test. Anthy's engine is a Python
# program that needs the system's Python with its GObject bindings, so the system's programs
# come first on the path.
export HOME="$E2E_WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export PATH="/usr/bin:/bin:$PATH"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
unset IBUS_ADDRESS GTK_IM_MODULE QT_IM_MODULE XMODIFIERS
export NO_AT_BRIDGE=1  # no accessibility bus for the daemon's helpers

# Every process of this session (the bus, the daemon and what they start on demand) carries
# the test's own HOME: they are found by it and stopped when the test ends.
stop_session() {
    local pid
    for pid in $(grep -lzx "HOME=$HOME" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        if [[ "$pid" != "$$" && "$pid" != "$BASHPID" ]]; then kill "$pid" 2>/dev/null || true; fi
    done
    e2e_cleanup
}
trap stop_session EXIT

eval "$(dbus-launch --sh-syntax)"

gsettings set org.freedesktop.ibus.engine.anthy.common input-mode 0  # hiragana
ibus-daemon --panel=disable --replace --verbose >"$E2E_WORK/ibus.log" 2>&1 &
deadline=$((SECONDS + E2E_TIMEOUT))
# Selecting the engine can report a failure although it took effect: ask which one is in use.
until ibus engine anthy >/dev/null 2>&1 || [[ "$(ibus engine 2>/dev/null)" == anthy ]]; do
    ((SECONDS < deadline)) || e2e_abort "IBus did not start with Anthy: $(tail -n 5 "$E2E_WORK/ibus.log")"
    sleep 0.2
done

dir=$(e2e_run_dir ime)
(cd "$dir" && SDL_IM_MODULE=ibus exec "$VASKEL_BINARY_DIR/input_probe" ime \
    >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
pid=$!
E2E_PIDS+=("$pid")
until grep -qx ready "$dir/stdout.txt" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || e2e_abort "input_probe ended before it was ready"
    ((SECONDS < deadline + E2E_TIMEOUT)) || e2e_abort "input_probe not ready"
    sleep 0.1
done
window=$(xdotool search --onlyvisible --name '^Vaskel$' | head -n 1)
[[ -n "$window" ]] || e2e_abort "no window of input_probe"

# expect_line <pattern>: waits until the program has printed a line matching the pattern.
expect_line() {
    local pattern=$1 until=$((SECONDS + 10))
    until grep -qxE "$pattern" "$dir/stdout.txt" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= until)); then
            e2e_fail "no line matching '$pattern'; the program printed:"
            tail -n 6 "$dir/stdout.txt" >&2
            return
        fi
        sleep 0.05
    done
}

xdotool windowfocus --sync "$window"
sleep 0.3
xdotool type --delay 100 nihonn
expect_line "ime 1 3 82C982D982F1"  # にほん, cursor after ん
xdotool key space
expect_line "ime 1 [0-9]+ 93FA967B"  # 日本
xdotool key Return
expect_line "chars 93FA967B"
expect_line "ime 0 0 -"
grep -qx "chars 6E.*" "$dir/stdout.txt" && e2e_fail "romaji reached the character buffer as plain letters"

# Closing the window ends the program (Escape would first go to the input method, which may
# keep it).
e2e_close_window "$window"
e2e_wait_exit "$pid"
e2e_check_code input_probe "$dir" 0 "$E2E_CODE"
e2e_finish
