#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer, ASan and UBSan, and runs each for a bounded
# time from a small seed corpus. Exits non-zero when a fuzzer finds a crash.
#
#   tests/fuzz/run.sh [seconds] [build-dir]      (defaults: 60 per target, build/fuzz)
#
# fuzz_entries: the entry table and its profile storage; fuzz_derive: the default name and
# folder of a program path.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}
cxx=${CXX_FUZZ:-clang++-14}
mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts" "$build/seeds-derive" \
    "$build/corpus-derive"

# The simulated platform reads its templates and strings from the compiled resource script.
x86_64-w64-mingw32-windres -c 932 -J rc -O res -I "$root/res" -i "$root/res/qmoor.rc" \
    -o "$build/qmoor.res"

# Warnings are errors here too, as in the other builds.
flags="-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all"
mkdir -p "$build/obj"
pids=
obj() { echo "$build/obj/$(basename "$(dirname "$1")")_$(basename "$1" .cpp).o"; }
for src in "$root"/framework/*.cpp "$root"/platform/sim/*.cpp "$root"/entries/*.cpp \
    "$root/settings/Derive.cpp" "$root"/tests/fuzz/fuzz_*.cpp; do
    strict="-Wall -Wextra -Werror"
    # shellcheck disable=SC2086
    "$cxx" $flags $strict -I "$root" "-DQM_RES_FILE=\"$build/qmoor.res\"" -c "$src" \
        -o "$(obj "$src")" &
    pids="$pids $!"
done
for pid in $pids; do wait "$pid" || exit 1; done
entries=
for src in "$root"/framework/*.cpp "$root"/platform/sim/*.cpp "$root"/entries/*.cpp \
    "$root/tests/fuzz/fuzz_entries.cpp"; do
    entries="$entries $(obj "$src")"
done
# shellcheck disable=SC2086
"$cxx" -fsanitize=fuzzer,address,undefined $entries -o "$build/fuzz_entries"
"$cxx" -fsanitize=fuzzer,address,undefined "$(obj "$root/framework/CString.cpp")" \
    "$(obj "$root/settings/Derive.cpp")" "$(obj "$root/tests/fuzz/fuzz_derive.cpp")" \
    -o "$build/fuzz_derive"

# Seeds: an empty store, a full one edited at its edges, damaged numbers, a long text.
seed() { printf "$2" >"$build/seeds/$1"; }
seed empty ''
seed three '\003\001\003\000\003N0\003n.e\002d0\001\002Q\001q\001r\000\001\001X\001x\000\007\000'
seed full '\062\000\000\000\001\000\001\000\060\000\012\001A\000\000\005\061\002\000\007\000'
seed negative '\200\373\377\377\377\200\377\377\377\177\000\002\000\005\000\004\000\007\000'
seed huge '\200\377\377\377\177\001\001\000\010\377\000\020ABCDEFGH\007\000\010\000\007\000'
seed failing '\002\001\000\010\000\000\001A\001a\001b\007\000\010\000\007\000'

# Seeds for the paths: plain, a drive without a backslash, double-byte characters whose
# second byte is 0x5C in code page 932 and the same in UTF-8, a lead byte at the very end.
pseed() { printf "$2" >"$build/seeds-derive/$1"; }
pseed plain 'C:\\WINDOWS\\NOTEPAD.EXE'
pseed drive 'A:B:C.EXE'
pseed cp932 'C:\\\203\134\203\164\203\147\\\225\134\214\166\216\132.EXE'
pseed utf8 'C:\\\343\202\275\343\203\225\343\203\210\\\350\241\250.EXE'
pseed cut 'C:\\TOOLS\\\225'
pseed dots '\\\\server\\share\\.a.b.'

cd "$build"
"$build/fuzz_entries" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$build/corpus" "$build/seeds"
"$build/fuzz_derive" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/derive-" -print_final_stats=1 "$build/corpus-derive" \
    "$build/seeds-derive"
