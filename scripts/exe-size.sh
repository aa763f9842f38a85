#!/usr/bin/env bash
# exe-size.sh EXE [LIMIT] — the size of a Windows program file without its resources: the file's
# size less the raw size of its .rsrc section, read from the section table. Prints it with the
# DLLs the program imports. With LIMIT (bytes) it fails when the size is above LIMIT or when
# the program imports a DLL of the MinGW run-time (libgcc, libstdc++, winpthread, ...) instead
# of Windows' own DLLs only.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 EXE [LIMIT]" >&2
    exit 2
fi
exe=$1
limit=${2:-}
[ -f "$exe" ] || {
    echo "exe-size: $exe is missing" >&2
    exit 2
}

# An unsigned little-endian number of $2 bytes at offset $1 of the file.
number() { od -An -t "u$2" -j "$1" -N "$2" "$exe" | tr -d ' '; }

pe=$(number 60 4)
[ "$(od -An -c -j "$pe" -N 4 "$exe" | tr -d ' ')" = 'PE\0\0' ] || {
    echo "exe-size: $exe is not a PE file" >&2
    exit 2
}
sections=$(number $((pe + 6)) 2)
table=$((pe + 24 + $(number $((pe + 20)) 2)))
resources=0
for ((i = 0; i < sections; i++)); do
    header=$((table + 40 * i))
    name=$(head -c $((header + 8)) "$exe" | tail -c 8 | tr -d '\0')
    [ "$name" = .rsrc ] && resources=$((resources + $(number $((header + 16)) 4)))
done
total=$(stat -c %s "$exe")
size=$((total - resources))
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ' | sed 's/ $//')
echo "$(basename "$exe"): $size bytes without resources ($total with them${limit:+; at most $limit}); imports: $dlls"

[ -n "$limit" ] || exit 0
status=0
if [ "$size" -gt "$limit" ]; then
    echo "exe-size: $(basename "$exe") is $((size - limit)) bytes over its budget of $limit" >&2
    status=1
fi
for dll in $dlls; do
    case ${dll,,} in
    lib*.dll | *mingw*.dll | *pthread*.dll)
        echo "exe-size: $(basename "$exe") imports $dll, a DLL of the run-time library" >&2
        status=1
        ;;
    esac
done
exit $status
