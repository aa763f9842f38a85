#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer, ASan and UBSan, and runs each for a bounded
# time from its committed seeds (tests/fuzz/seeds/<target>). Exits non-zero when a fuzzer
# finds a crash; the input that found it lands in the build folder's artifacts.
#
#   tests/fuzz/run.sh [seconds] [build-dir]      (defaults: 60 per target, build/fuzz)
#
# profile: stored profiles of any shape, loaded, edited and saved; table: the entry table's
# edits against a plain list; derive: the default name and folder of a program path;
# confirm: the question before a delete; inifile: the text of a profile file, read and written.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}
# The clang that is installed, whatever its version (Debian 12 has 14, Debian 13 has 19): the
# plain name first, which Debian's clang package provides, else the newest versioned one.
cxx=${CXX_FUZZ:-}
if [ -z "$cxx" ]; then
    if command -v clang++ >/dev/null 2>&1; then
        cxx=clang++
    else
        cxx=$(ls /usr/bin/clang++-[0-9]* 2>/dev/null | sort -t- -k2 -n | tail -n 1)
    fi
fi
[ -n "$cxx" ] || {
    echo "fuzz: no clang++ found; install Debian's clang and libclang-rt-dev" >&2
    exit 2
}
targets="profile table derive confirm inifile"
mkdir -p "$build/obj" "$build/artifacts"

# The simulated platform reads its templates and strings from the compiled resource script.
x86_64-w64-mingw32-windres -c 932 -J rc -O res -I "$root/res" -i "$root/res/qmoor.rc" \
    -o "$build/qmoor.res"

# Warnings are errors here too, as in the other builds.
flags="-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all"
obj() { echo "$build/obj/$(basename "$(dirname "$1")")_$(basename "$1" .cpp).o"; }
program="$root/framework/*.cpp $root/platform/sim/*.cpp $root/entries/*.cpp $root/settings/*.cpp"
pids=
# shellcheck disable=SC2086
for src in $program "$root"/tests/fuzz/fuzz_*.cpp; do
    # shellcheck disable=SC2086
    "$cxx" $flags -Wall -Wextra -Werror -I "$root" "-DQM_RES_FILE=\"$build/qmoor.res\"" \
        -c "$src" -o "$(obj "$src")" &
    pids="$pids $!"
done
for pid in $pids; do wait "$pid" || exit 1; done
objs=
# shellcheck disable=SC2086
for src in $program; do objs="$objs $(obj "$src")"; done
for t in $targets; do
    # shellcheck disable=SC2086
    "$cxx" -fsanitize=fuzzer,address,undefined $objs "$(obj "$root/tests/fuzz/fuzz_$t.cpp")" \
        -o "$build/fuzz_$t"
done

# Each target grows its own corpus in the build folder; the seeds stay as committed.
cd "$build"
for t in $targets; do
    mkdir -p "$build/corpus-$t"
    echo "fuzz: $t for $seconds s"
    # The profile file's text is read line by line: its inputs may hold many thousands of lines.
    max_len=8192
    [ "$t" = inifile ] && max_len=262144
    "$build/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 "$build/corpus-$t" \
        "$root/tests/fuzz/seeds/$t" 2>"$build/fuzz-$t.log" || {
        tail -40 "$build/fuzz-$t.log"
        exit 1
    }
    grep -E '^(stat::number_of_executed_units|Done)' "$build/fuzz-$t.log" || true
done
