#!/usr/bin/env bash
# How many wineserver requests one start of qmoor.exe makes, phase by phase, beside one start
# of the bare tray program. Under Wine nearly every system call that is not pure computation is
# a request to wineserver, and what a start costs is mostly their number times how long each one
# takes: a count does not vary with the load on the host, as the times do.
#
#   scripts/server-requests.sh [build/win] [--entries=N]
#
# --entries=N stores N entries first (no option: the list the test prefix holds now). Uses the
# test prefix and display (build/wine-tests); its wineserver is restarted with request tracing
# for the run, and ended after it. The trace is kept in build/server-requests/server.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=build/win
entries=
for arg in "$@"; do
    case $arg in
    --entries=*) entries=${arg#--entries=} ;;
    -*) echo "usage: $0 [build-dir] [--entries=N]" >&2; exit 2 ;;
    *) build=$arg ;;
    esac
done
cd "$root"
exe=$build/qmoor.exe
bare=$build/tests/e2e/bare_tray.exe
[ -f "$exe" ] && [ -f "$bare" ] || {
    echo "server-requests: build $build first (./dev test builds it)" >&2
    exit 1
}
out=build/server-requests
mkdir -p "$out"
log=$out/server.log

export QM_WINE_DIR=$root/build/wine-tests
# shellcheck source=wine-env.sh
source scripts/wine-env.sh
qm_wine_up

if [ -n "$entries" ]; then
    reg=$out/entries.reg
    {
        printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Velkor\\Quillmoor]\r\n'
        printf '"Count"=dword:%08x\r\n"DoubleClick"=dword:00000000\r\n' "$entries"
        for ((i = 0; i < entries; i++)); do
            printf '"Name%d"="Entry %d"\r\n' "$i" "$i"
            printf '"File%d"="C:\\\\windows\\\\system32\\\\notepad.exe"\r\n' "$i"
            printf '"Folder%d"="C:\\\\windows"\r\n' "$i"
        done
    } >"$reg"
    wine reg delete 'HKCU\Software\Velkor\Quillmoor' /f >/dev/null 2>&1 || true
    wine regedit /s "$(winepath -w "$reg")"
fi

wineserver -k 2>/dev/null || true
sleep 1
wineserver -f -d1 -p 2>"$log" &
tracer=$!
sleep 0.5
# The first program brings up the desktop and its taskbar; the two measured ones start after.
wine "$bare" >/dev/null 2>&1 &
sleep 4
marks=$out/marks.txt
: >"$marks"
QM_MARKS=$(winepath -w "$marks") wine "$exe" >/dev/null 2>&1 &
for _ in $(seq 50); do
    grep -q '^loop' "$marks" && break
    sleep 0.1
done
sleep 1
wine "$bare" >/dev/null 2>&1 &
sleep 3
wineserver -k 2>/dev/null || true
wait "$tracer" 2>/dev/null || true

# Each request is a line "TID: name( ... )"; its reply "TID: name() = ...".
awk '
function phase(tid, label, n) {
    if (!(tid SUBSEP label in at)) { at[tid, label] = count[tid]; order[tid, ++labels[tid]] = label }
}
/^[0-9a-f]+: [a-z_]+\(/ {
    tid = substr($1, 1, length($1) - 1)
    line = substr($0, length($1) + 2)
    name = line; sub(/\(.*/, "", name)
    if (substr(line, length(name) + 1, 4) == "() =") {
        if (name == "get_message" && line ~ /= PENDING/ && (tid SUBSEP "icon") in at &&
            !((tid SUBSEP "idle") in at))
            phase(tid, "idle")
        next
    }
    count[tid]++
    if (line ~ /marks\.txt/ && name == "create_file") phase(tid, "start")
    if (line ~ /Quillmoor\.Instance/) phase(tid, "claim")
    if (line ~ /name=L"QuillmoorFrame"/) { qmoor = tid; phase(tid, "frame") }
    if (line ~ /name=L"QuillmoorView"/) phase(tid, "view")
    if (line ~ /text=L"Bare tray"/ && !(tid in seenBare)) { seenBare[tid] = 1; bares[++nbare] = tid }
    if (name == "send_message" && line ~ /msg=0000004a/) {
        if ((tid SUBSEP "icon") in at) phase(tid, "setversion"); else phase(tid, "icon")
    }
}
END {
    if (qmoor == "" || nbare < 2) { print "server-requests: the trace holds no complete start" > "/dev/stderr"; exit 1 }
    bare = bares[2]
    printf "wineserver requests of one start, counted from the process'"'"'s first request:\n"
    printf "  bare_tray.exe: %d to its tray icon, %d to its loop\n", at[bare, "icon"], at[bare, "idle"]
    printf "  qmoor.exe:     %d to its tray icon (%+d), %d to its loop (%+d; %d after the icon)\n",
        at[qmoor, "icon"], at[qmoor, "icon"] - at[bare, "icon"], at[qmoor, "idle"],
        at[qmoor, "idle"] - at[bare, "idle"], at[qmoor, "idle"] - at[qmoor, "icon"]
    printf "  qmoor.exe by phase:"
    prev = 0
    for (i = 1; i <= labels[qmoor]; i++) {
        l = order[qmoor, i]
        printf " %s %d", l, at[qmoor, l] - prev
        prev = at[qmoor, l]
    }
    printf "\n    (each figure counts the requests since the phase before it: \"start\" is the loader and\n"
    printf "    the DLLs before the program'"'"'s own code, \"frame\" takes in the set-up of user32 and GDI\n"
    printf "    that the first window call brings, which the bare program makes too)\n"
}' "$log"
