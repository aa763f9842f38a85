#!/bin/sh
# Builds the entry-table fuzzer with clang's libFuzzer, ASan and UBSan, and runs it for a
# bounded time from a small seed corpus. Exits non-zero when the fuzzer finds a crash.
#
#   tests/fuzz/run.sh [seconds] [build-dir]      (defaults: 60, build/fuzz)
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}
cxx=${CXX_FUZZ:-clang++-14}
mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts"

# The simulated platform reads its templates and strings from the compiled resource script.
x86_64-w64-mingw32-windres -c 932 -J rc -O res -I "$root/res" -i "$root/res/qmoor.rc" \
    -o "$build/qmoor.res"

# Warnings are errors here too, as in the other builds.
flags="-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all"
mkdir -p "$build/obj"
objs=
pids=
for src in "$root"/framework/*.cpp "$root"/platform/sim/*.cpp "$root"/entries/*.cpp \
    "$root/tests/fuzz/fuzz_entries.cpp"; do
    strict="-Wall -Wextra -Werror"
    obj="$build/obj/$(basename "$(dirname "$src")")_$(basename "$src" .cpp).o"
    # shellcheck disable=SC2086
    "$cxx" $flags $strict -I "$root" "-DQM_RES_FILE=\"$build/qmoor.res\"" -c "$src" -o "$obj" &
    pids="$pids $!"
    objs="$objs $obj"
done
for pid in $pids; do wait "$pid" || exit 1; done
# shellcheck disable=SC2086
"$cxx" -fsanitize=fuzzer,address,undefined $objs -o "$build/fuzz_entries"

# Seeds: an empty store, a full one edited at its edges, damaged numbers, a long text.
seed() { printf "$2" >"$build/seeds/$1"; }
seed empty ''
seed three '\003\001\003\000\003N0\003n.e\002d0\001\002Q\001q\001r\000\001\001X\001x\000\007\000'
seed full '\062\000\000\000\001\000\001\000\060\000\012\001A\000\000\005\061\002\000\007\000'
seed negative '\200\373\377\377\377\200\377\377\377\177\000\002\000\005\000\004\000\007\000'
seed huge '\200\377\377\377\177\001\001\000\010\377\000\020ABCDEFGH\007\000\010\000\007\000'
seed failing '\002\001\000\010\000\000\001A\001a\001b\007\000\010\000\007\000'

cd "$build"
"$build/fuzz_entries" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/corpus" "$build/seeds"
