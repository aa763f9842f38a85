#!/usr/bin/env bash
# tests/package/run.sh [WINDOWS_BUILD_DIR]
#
# Tests the packages that ./dev package left in build/package, under Wine in a prefix of their
# own (build/wine-tests/package-prefix), so that nothing of an install reaches the prefix of the
# end-to-end tests or the one of ./dev run. Builds nothing. Two rounds, each: silent install,
# checks of what it wrote, the installed program started through its Start-menu shortcut, silent
# uninstall while the program runs, checks that nothing is left; the first round installs to the
# default folder and keeps the user's entry list (the silent default), the second installs to a
# folder without a blank and removes the list (/REMOVELIST). Prints an "N passed, N failed"
# line.
# Then the same uninstall with a stand-in for a Quillmoor that ignores the exit command, and
# one that ignores WM_CLOSE as well. Every wait is bounded.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win
[ $# -gt 0 ] && build=$(cd "$1" && pwd)
packages=$root/build/package
setup=$packages/Quillmoor-Setup.exe
portable=$packages/Quillmoor-portable.zip
qmlnk=$build/tests/package/qmlnk.exe
for f in "$setup" "$portable" "$qmlnk" "$build/tests/package/qmholdout.exe" "$build/qmoor.exe"; do
    [ -f "$f" ] || {
        echo "package: $f is missing; run ./dev package first" >&2
        exit 2
    }
done

export QM_WINE_DIR=${QM_WINE_DIR:-$root/build/wine-tests}
export WINEPREFIX=${QM_PACKAGE_PREFIX:-$QM_WINE_DIR/package-prefix}
# A prefix that an earlier, broken run left something in is made anew.
if [ -e "$WINEPREFIX/drive_c/Program Files/Quillmoor" ] || [ -e "$WINEPREFIX/drive_c/Tools/Quillmoor" ] ||
    [ -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillmoor.lnk" ]; then
    export QM_FRESH_PREFIX=1
fi
# shellcheck source=../../scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
qm_wine_up || exit 2

# Where the program is installed; round() moves it.
at() {
    dir=$1
    exe="$dir\\qmoor.exe"
    uninstaller="$dir\\Uninstall.exe"
}
at 'C:\Program Files\Quillmoor'
shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quillmoor.lnk'
run_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\run'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quillmoor'
profile_key='HKCU\Software\Velkor\Quillmoor'
version=$(grep -a -o 'Quillmoor Version [0-9.]*' "$root/res/qmoor.rc" | head -n 1 | cut -d ' ' -f 3)

passed=0
failed=0
check() { # NAME ACTUAL EXPECTED
    if [ "$2" = "$3" ]; then
        passed=$((passed + 1))
        echo "ok    $1"
    else
        failed=$((failed + 1))
        echo "FAIL  $1"
        echo "        got:      $2"
        echo "        expected: $3"
    fi
}
yes_no() { "$@" && echo yes || echo no; }

unix() { winepath -u "$1" 2>/dev/null; }
exists() { [ -e "$(unix "$1")" ]; }
key_exists() { timeout 30 wine reg query "$1" >/dev/null 2>&1; }
# One value's data as `reg query` shows it; "(none)" when there is no such value.
reg_value() {
    local line
    line=$(timeout 30 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        grep -a -m 1 "^    $2    REG_") || {
        echo "(none)"
        return
    }
    echo "${line#*    REG_*    }"
}

# Processes of this prefix only: other trees may run Wine programs of the same name.
prefix_pids() {
    local pid
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            echo "$pid"
    done
}
running() { [ -n "$(prefix_pids "$1")" ]; }
wait_until() { # SECONDS COMMAND...: true once COMMAND succeeds within the time
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.2
    done
}
not() { ! "$@"; }
value_is() { [ "$(reg_value "$1" "$2")" = "$3" ]; }

reg_add() { timeout 30 wine reg add "$@" /f >/dev/null 2>&1; }

echo "package: Quillmoor-Setup.exe $(stat -c %s "$setup") bytes," \
    "Quillmoor-portable.zip $(stat -c %s "$portable") bytes"

# The portable zip: the exe of this build, an empty profile file and the read-me.
check "portable: holds qmoor.exe, qmoor.ini and README.txt" \
    "$(unzip -Z1 "$portable" | sort | tr '\n' ' ')" "README.txt qmoor.exe qmoor.ini "
check "portable: qmoor.exe is this build's" \
    "$(unzip -p "$portable" qmoor.exe | cmp -s - "$build/qmoor.exe" && echo same)" same
check "portable: qmoor.ini is empty" "$(unzip -p "$portable" qmoor.ini | wc -c)" 0
check "portable: the read-me tells of qmoor.ini and of a start at log-on" \
    "$(unzip -p "$portable" README.txt | grep -c -e 'qmoor.ini' -e 'shell:startup' | sed 's/^[1-9][0-9]*$/yes/')" yes

# The zip's copy unpacked into a folder and started from another one: its profile is the file,
# and it writes nothing under the maker's key or in either Run key, then or at its exit.
user_run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
timeout 30 wine reg delete 'HKCU\Software\Velkor' /f >/dev/null 2>&1
timeout 30 wine reg delete "$run_key" /v Quillmoor /f >/dev/null 2>&1
timeout 30 wine reg delete "$user_run_key" /v Quillmoor /f >/dev/null 2>&1
pdir='C:\Portable Quillmoor'
pini=$(unix "$pdir")/qmoor.ini
rm -rf "$(unix "$pdir")"
mkdir -p "$(unix "$pdir")"
unzip -q -o "$portable" -d "$(unix "$pdir")"
portable_running() { running 'Portable Quillmoor.qmoor\.exe'; }
portable_run() { # TAG: starts the copy, waits, ends it as a log-off or taskkill would
    (cd "$(unix 'C:\windows')" && timeout 60 wine "$pdir\qmoor.exe" >/dev/null 2>&1 &)
    wait_until 30 portable_running
    check "$1 the copy runs" "$(yes_no portable_running)" yes
    sleep 2
    timeout 30 wine taskkill /IM qmoor.exe >/dev/null 2>&1
    wait_until 30 not portable_running
    check "$1 the copy has ended" "$(yes_no portable_running)" no
}
registry_untouched() { # TAG
    check "$1 nothing under HKCU\Software\Velkor" "$(yes_no key_exists 'HKCU\Software\Velkor')" no
    check "$1 no machine Run value" "$(reg_value "$run_key" Quillmoor)" "(none)"
    check "$1 no user Run value" "$(reg_value "$user_run_key" Quillmoor)" "(none)"
}
portable_run "portable, empty qmoor.ini:"
check "portable, empty qmoor.ini: the exit saved an empty list into it" \
    "$(tr -d '\r' <"$pini" | tr '\n' ' ')" "Count=0 DoubleClick=0 "
registry_untouched "portable, empty qmoor.ini:"
printf 'Count = 1\r\nDoubleClick=0\r\nName0=メモ帳\r\nFile0="C:\\windows\\notepad.exe" x.txt\r\nFolder0=C:\\windows\r\n' >"$pini"
saved=$(printf 'Count=1 DoubleClick=0 Name0=メモ帳 File0="C:\\windows\\notepad.exe" x.txt Folder0=C:\\windows ')
portable_run "portable, one entry:"
check "portable, one entry: kept in the file as the exit saved it" "$(tr -d '\r' <"$pini" | tr '\n' ' ')" "$saved"
portable_run "portable, one entry, restarted:"
check "portable, one entry, restarted: still in the file" "$(tr -d '\r' <"$pini" | tr '\n' ' ')" "$saved"
check "portable: nothing else beside the file" "$(cd "$(unix "$pdir")" && ls | sort | tr '\n' ' ')" \
    "README.txt qmoor.exe qmoor.ini "
registry_untouched "portable, after the restarts:"
rm -rf "$(unix "$pdir")"

# The uninstaller goes on from a copy in the temporary folder and returns at once; this waits
# for the copy.
uninstall() { # TAG OPTIONS...
    local t=$1
    shift
    timeout 30 wine "$uninstaller" "$@"
    check "$t uninstaller exits with 0" "$?" 0
    wait_until 60 not running '~nsu[^ ]*\.tmp.Un\.exe'
    check "$t uninstaller done within 60 s" "$(yes_no not running '~nsu[^ ]*\.tmp.Un\.exe')" yes
}

nothing_left() { # TAG
    check "$1 program folder removed" "$(yes_no exists "$dir")" no
    check "$1 shortcut removed" "$(yes_no exists "$shortcut")" no
    check "$1 autostart value removed" "$(reg_value "$run_key" Quillmoor)" "(none)"
    check "$1 Programs and Features entry removed" "$(yes_no key_exists "$uninstall_key")" no
}

# AUTOSTART is the value the program itself writes at every start: its path, quoted when it
# has a blank.
round() { # keep|remove FOLDER AUTOSTART
    local mode=$1 t="$1 in $2:" autostart=$3 install=(/S)
    at "$2"
    [ "$dir" = 'C:\Program Files\Quillmoor' ] || install+=("/D=$dir")
    timeout 120 wine "$setup" "${install[@]}"
    check "$t installer exits with 0" "$?" 0
    check "$t qmoor.exe installed" "$(cmp -s "$(unix "$exe")" "$build/qmoor.exe" && echo same)" same
    check "$t uninstaller installed" "$(yes_no exists "$uninstaller")" yes
    check "$t no qmoor.ini installed: the profile is the registry's" "$(yes_no exists "$dir\\qmoor.ini")" no
    check "$t Start-menu shortcut: target, working folder, icon" \
        "$(timeout 30 wine "$qmlnk" "$shortcut" | tr -d '\r')" "$exe"$'\t'"$dir"$'\t'"$exe"
    check "$t autostart value as the installer wrote it" "$(reg_value "$run_key" Quillmoor)" "$autostart"
    local name expected
    while IFS='|' read -r name expected; do
        check "$t Programs and Features: $name" "$(reg_value "$uninstall_key" "$name")" "$expected"
    done <<EOF
DisplayName|Quillmoor
DisplayVersion|$version
Publisher|Velkor
DisplayIcon|$exe
UninstallString|"$uninstaller"
QuietUninstallString|"$uninstaller" /S
EOF

    # The user's entry list, which the program reads at start and writes back at its exit.
    reg_add "$profile_key" /v Count /t REG_DWORD /d 1
    reg_add "$profile_key" /v Name0 /t REG_SZ /d Notepad
    reg_add "$profile_key" /v File0 /t REG_SZ /d 'C:\windows\notepad.exe'
    reg_add "$profile_key" /v Folder0 /t REG_SZ /d 'C:\windows'

    # Started as a user starts it; without the installer's value, so the one that comes back
    # is the program's own.
    timeout 30 wine reg delete "$run_key" /v Quillmoor /f >/dev/null 2>&1
    timeout 30 wine start "$shortcut"
    wait_until 30 running 'Quillmoor.qmoor\.exe'
    check "$t the shortcut starts the program" "$(yes_no running 'Quillmoor.qmoor\.exe')" yes
    wait_until 30 value_is "$run_key" Quillmoor "$autostart"
    check "$t autostart value as the started program wrote it" \
        "$(reg_value "$run_key" Quillmoor)" "$autostart"

    local options=(/S)
    [ "$mode" = remove ] && options+=(/REMOVELIST)
    uninstall "$t" "${options[@]}"
    check "$t the running program was ended" "$(yes_no running 'Quillmoor.qmoor\.exe')" no
    nothing_left "$t"
    if [ "$mode" = keep ]; then
        check "$t entry list kept, as the program saved it at its exit" \
            "$(reg_value "$profile_key" Count) $(reg_value "$profile_key" Name0)" "0x1 Notepad"
    else
        check "$t entry list removed" "$(yes_no key_exists "$profile_key")" no
        check "$t the maker's key removed once empty" \
            "$(yes_no key_exists 'HKCU\Software\Velkor')" no
    fi
}

round keep 'C:\Program Files\Quillmoor' '"C:\Program Files\Quillmoor\qmoor.exe"'
round remove 'C:\Tools\Quillmoor' 'C:\Tools\Quillmoor\qmoor.exe'
at 'C:\Program Files\Quillmoor'

# A Quillmoor that ignores the exit command: WM_CLOSE ends it. One that ignores WM_CLOSE too:
# a silent uninstall gives up before it removes anything.
holdout() { # close|never
    local t="holdout $1:"
    timeout 120 wine "$setup" /S
    check "$t installer exits with 0" "$?" 0
    wine "$build/tests/package/qmholdout.exe" "$1" >/dev/null 2>&1 &
    wait_until 30 running 'qmholdout\.exe'
    uninstall "$t" /S
    if [ "$1" = close ]; then
        check "$t ended by WM_CLOSE" "$(yes_no running 'qmholdout\.exe')" no
        nothing_left "$t"
        return
    fi
    check "$t still running" "$(yes_no running 'qmholdout\.exe')" yes
    check "$t program kept" "$(yes_no exists "$exe")" yes
    check "$t Programs and Features entry kept" "$(yes_no key_exists "$uninstall_key")" yes
    local pid
    for pid in $(prefix_pids 'qmholdout\.exe'); do kill "$pid"; done
    wait_until 30 not running 'qmholdout\.exe'
    uninstall "$t once it has ended," /S
    nothing_left "$t"
}
holdout close
holdout never

wineserver -k >/dev/null 2>&1
echo "package: $passed passed, $failed failed"
[ $failed -eq 0 ]
