#!/usr/bin/env bash
# The installed package: `cmake --install` into a temporary prefix, then a small program from
# outside the tree is built against it twice, with find_package(Vaskel) and with
# `pkg-config --cflags --libs vaskel`; each build runs headless (SDL's dummy driver), draws a
# frame and saves it as PNG, and the frame decoded by the installed vkimage must show what was
# drawn. The installed vka must pack, list and extract a folder.
set -euo pipefail
source_dir=${VASKEL_SOURCE_DIR:?}
binary_dir=${VASKEL_BINARY_DIR:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/vaskel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$binary_dir" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }
for f in include/vaskel/vaskel.h lib/libvaskel.a lib/libvaskel_platform.a \
         lib/cmake/Vaskel/VaskelConfig.cmake lib/pkgconfig/vaskel.pc; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in bin/vka bin/vkimage; do
    [[ -f "$prefix/$f" && -x "$prefix/$f" ]] || fail "$f is not installed as a program"
done

program="$source_dir/tests/install/program"
# With CMake.
cmake -S "$program" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "configure with find_package failed"; }
cmake --build "$work/with-cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "build with find_package failed"; }
# With pkg-config, from a copy of the prefix elsewhere: the .pc file must follow its tree.
cp -a "$prefix" "$work/moved"
flags=$(PKG_CONFIG_PATH="$work/moved/lib/pkgconfig" pkg-config --cflags --libs vaskel) || fail "pkg-config does not know vaskel"
echo "pkg-config --cflags --libs vaskel: $flags"
found=""
for flag in $flags; do
    case "$flag" in -I*) dir=$(readlink -f "${flag#-I}");; *) continue;; esac
    [ "$dir" = "$(readlink -f "$work/moved/include/vaskel")" ] && [ -f "$dir/vaskel.h" ] && found=1
done
[ -n "$found" ] || fail "the include directory does not follow the moved tree"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/with-pkg-config" "$program/main.cpp" $flags || fail "build with pkg-config failed"

# The installed tools, run from the moved tree: an archive packed, listed and extracted by vka
# gives back the folder's bytes; vkimage (below) decodes the program's frames.
vka="$work/moved/bin/vka"
vkimage="$work/moved/bin/vkimage"
mkdir -p "$work/data/img"
printf 'stage 1\n' >"$work/data/stage.txt"
head -c 3000 /dev/urandom >"$work/data/img/noise.bin"
(cd "$work" && "$vka" pack data data.vka) >"$work/vka.log" 2>&1 || { cat "$work/vka.log"; fail "installed vka pack failed"; }
listing=$(cd "$work" && "$vka" list data.vka 2>&1) || { echo "$listing"; fail "installed vka list failed"; }
for name in stage.txt noise.bin; do
    grep -q "$name" <<<"$listing" || { echo "$listing"; fail "vka list does not show $name"; }
done
(cd "$work" && "$vka" extract data.vka out) >>"$work/vka.log" 2>&1 || { cat "$work/vka.log"; fail "installed vka extract failed"; }
diff -r "$work/data" "$work/out" >/dev/null || fail "the folder extracted by the installed vka differs from the packed one"
echo "installed vka: packed, listed and extracted $(wc -l <<<"$listing") entries"
# The pixel (x, y) of a 640-wide RGBA8 file as "r g b".
pixel() { od -An -tu1 -v -j $(( ($3 * 640 + $2) * 4 )) -N3 "$1" | xargs; }
near() {  # near "r g b" "r g b": every channel within 8 (16-bit screens keep 5 or 6 bits)
    local a b c x y z d
    read -r a b c <<<"$1"
    read -r x y z <<<"$2"
    for d in $((a - x)) $((b - y)) $((c - z)); do (( d <= 8 && d >= -8 )) || return 1; done
}
for exe in "$work/with-cmake/outside" "$work/with-pkg-config"; do
    run="$work/run-$(basename "$exe")"
    mkdir -p "$run"
    (cd "$run" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$run" "$exe" frame.png) ||
        fail "$exe did not run to the end"
    size=$("$vkimage" decode "$run/frame.png" "$run/frame.rgba") || fail "$exe saved no readable PNG"
    [ "$size" = "640x480" ] || fail "$exe saved a $size frame"
    while read -r x y want; do
        got=$(pixel "$run/frame.rgba" "$x" "$y")
        near "$got" "$want" || fail "$exe: pixel ($x, $y) is ($got), drawn was ($want)"
    done <<'PIXELS'
0 0 255 255 255
639 39 255 255 255
0 40 0 0 0
320 240 0 0 255
351 271 0 0 255
352 240 255 0 0
383 271 255 0 0
384 240 0 0 0
320 272 0 0 0
639 479 0 0 0
PIXELS
    echo "$(basename "$exe"): frame as drawn"
done
