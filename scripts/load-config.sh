#!/usr/bin/env bash
# load-config.sh EXE MAP — points EXE's load configuration directory at the structure
# `_load_config_used` (platform/win32/LoadConfig.cpp), whose address the linker's MAP gives,
# and writes the header's checksum again. The build runs it after linking qmoor.exe.
#
# GNU ld 2.40 (Debian 12's MinGW) fills no load configuration directory, so without this the
# program's DependentLoadFlags would never reach the loader. A linker that filled it already is
# left alone, once the entry is checked to be that same structure.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 EXE MAP" >&2
    exit 2
fi
exe=$1
map=$2
fail() {
    echo "load-config: $*" >&2
    exit 1
}

# An unsigned little-endian number of $2 bytes at offset $1 of the file.
number() { od -An -t "u$2" -j "$1" -N "$2" "$exe" | tr -d ' '; }
# $2 bytes of the number $3, little-endian, written at offset $1.
put() {
    local at=$1 count=$2 value=$3 bytes='' i
    for ((i = 0; i < count; i++)); do
        bytes+=$(printf '\\x%02x' $(((value >> (8 * i)) & 0xff)))
    done
    printf "$bytes" | dd of="$exe" bs=1 seek="$at" conv=notrunc status=none
}

pe=$(number 60 4)
[ "$(od -An -c -j "$pe" -N 4 "$exe" | tr -d ' ')" = 'PE\0\0' ] || fail "$exe is not a PE file"
optional=$((pe + 24))
[ "$(number "$optional" 2)" = 523 ] || fail "$exe is not a 64-bit program"
base=$(od -An -t x8 -j $((optional + 24)) -N 8 "$exe" | tr -d ' ')
directory=$((optional + 112 + 10 * 8))

address=$(awk '$2 == "_load_config_used" && $1 ~ /^0x/ { print $1; exit }' "$map")
[ -n "$address" ] || fail "$map names no _load_config_used"
rva=$((address - 0x$base))

# The structure's file offset, through the section that holds it; its first field is its size.
sections=$(number $((pe + 6)) 2)
table=$((optional + $(number $((pe + 20)) 2)))
offset=
for ((i = 0; i < sections; i++)); do
    header=$((table + 40 * i))
    virtual=$(number $((header + 12)) 4)
    raw=$(number $((header + 16)) 4)
    if [ "$rva" -ge "$virtual" ] && [ "$rva" -lt $((virtual + raw)) ]; then
        offset=$(($(number $((header + 20)) 4) + rva - virtual))
    fi
done
[ -n "$offset" ] || fail "_load_config_used is in no section of $exe"
size=$(number "$offset" 4)

current=$(number "$directory" 4)
if [ "$current" != 0 ]; then
    [ "$current" = "$rva" ] || fail "$exe has another load configuration already"
    exit 0
fi
put "$directory" 4 "$rva"
put $((directory + 4)) 4 "$size"

# The image checksum: the file's 16-bit words added with the carry folded back in, the
# checksum field counted as zero, plus the file's length.
sum_at=$((optional + 64))
total=$(stat -c %s "$exe")
put "$sum_at" 4 0
checksum=$(od -An -v -t u2 "$exe" | awk -v n="$total" '
    { for (i = 1; i <= NF; i++) { s += $i; s = (s % 65536) + int(s / 65536) } }
    END { s = (s % 65536) + int(s / 65536); print s + n }')
put "$sum_at" 4 "$checksum"
