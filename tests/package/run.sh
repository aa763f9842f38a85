#!/usr/bin/env bash
# tests/package/run.sh [WINDOWS_BUILD_DIR]
#
# Tests the packages that ./dev package left in build/package, under Wine in a prefix of their
# own (build/wine-tests/package-prefix), so that nothing of an install reaches the prefix of the
# end-to-end tests or the one of ./dev run. Builds nothing. First the folders the installer must
# refuse (outside Program Files). Then two rounds, each: silent install, checks of what it wrote,
# the installed program started through its Start-menu shortcut, silent uninstall while the
# program runs, checks that nothing is left; the first round installs to the default folder,
# keeps the user's entry list (the silent default) and uninstalls as Programs and Features does
# (the uninstaller goes on from a copy), the second installs to another folder below Program
# Files, removes the list (/REMOVELIST) and runs the uninstaller in place (_?=), so that its exit
# code is its own. Prints an "N passed, N failed" line.
# Then the same in-place uninstall with a stand-in for a Quillmoor that ignores the exit command,
# and one that ignores WM_CLOSE as well. Every wait is bounded.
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
    [ -e "$WINEPREFIX/drive_c/Program Files/Velkor Tools" ] ||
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
run_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
user_run_key='HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
approved_key='HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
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
        return 1
    fi
}
note() { echo "        $*"; }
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

# Processes of this prefix only: other trees may run Wine programs of the same name, and a run
# in another root (a chroot of another Debian, a fresh-machine run beside this one) has a prefix
# of the same path but its own wine server: the path must lead, from the process's root, to this
# very folder.
prefix_pids() {
    local pid
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            [ "/proc/$pid/root$WINEPREFIX" -ef "$WINEPREFIX" ] && echo "$pid"
    done
}
running() { [ -n "$(prefix_pids "$1")" ]; }
# For a failure's message: every process of PATTERN with this prefix's path in its environment,
# and whether it is of this prefix or of one at the same path in another root.
show_pids() { # PATTERN
    local pid whose
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
        whose="another root's prefix"
        [ "/proc/$pid/root$WINEPREFIX" -ef "$WINEPREFIX" ] && whose="this prefix"
        note "pid $pid ($whose): $(tr '\0' ' ' <"/proc/$pid/cmdline")"
    done
}
# The wine server of this prefix works in a folder named after the prefix's device and inode.
server_pid() {
    local name pid
    name=$(stat -L -c '%d %i' "$WINEPREFIX" | { read -r d i && printf 'server-%x-%x' "$d" "$i"; })
    for pid in $(pgrep wineserver); do
        [ "$(basename "$(readlink "/proc/$pid/cwd")")" = "$name" ] && echo "$pid"
    done
}
# For a failure's message: how the holdout started as background job PID ended, if it has.
holdout_gone() { # PID
    local state code
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)
    if [ -n "$state" ] && [ "$state" != Z ]; then
        note "holdout (pid $1) still runs, state $state"
        return
    fi
    wait "$1"
    code=$?
    if [ $code -gt 128 ]; then
        note "holdout (pid $1) ended by signal $((code - 128)) ($(kill -l $((code - 128))))"
    else
        note "holdout (pid $1) exited with $code"
    fi
}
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

# NSIS takes /D= and _?= as the rest of its command line, quotes included, and Wine quotes an
# argument that has a blank: a path goes as its words, which Wine joins with one blank each.
words() { # OPTION=PATH: sets $as_words
    read -r -a as_words <<<"$1"
}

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
portable_closed() {
    timeout 30 wine taskkill /IM qmoor.exe >/dev/null 2>&1
    wait_until 3 not portable_running
}
portable_run() { # TAG: starts the copy, waits, ends it as a log-off or taskkill would
    (cd "$(unix 'C:\windows')" && timeout 60 wine "$pdir\qmoor.exe" >/dev/null 2>&1 &)
    wait_until 30 portable_running
    check "$1 the copy runs" "$(yes_no portable_running)" yes
    sleep 2
    # The process runs before its window does, and taskkill asks windows only: on a loaded
    # machine the first request may come too early, so it is asked again until it has ended.
    wait_until 30 portable_closed
    check "$1 the copy has ended" "$(yes_no portable_running)" no || show_pids 'Portable Quillmoor.qmoor\.exe'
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
# Every value is as the table has it, so the exits' saves leave the hand-written file as it is.
saved=$(printf 'Count = 1 DoubleClick=0 Name0=メモ帳 File0="C:\\windows\\notepad.exe" x.txt Folder0=C:\\windows ')
portable_run "portable, one entry:"
check "portable, one entry: kept in the file as the exit saved it" "$(tr -d '\r' <"$pini" | tr '\n' ' ')" "$saved"
portable_run "portable, one entry, restarted:"
check "portable, one entry, restarted: still in the file" "$(tr -d '\r' <"$pini" | tr '\n' ' ')" "$saved"
check "portable: nothing else beside the file" "$(cd "$(unix "$pdir")" && ls | sort | tr '\n' ' ')" \
    "README.txt qmoor.exe qmoor.ini "
registry_untouched "portable, after the restarts:"
rm -rf "$(unix "$pdir")"

# Started as Programs and Features starts it, the uninstaller goes on from a copy in the
# temporary folder and returns 0 at once, whatever the copy does; this waits for the copy.
uninstall() { # TAG OPTIONS...
    local t=$1
    shift
    timeout 30 wine "$uninstaller" "$@"
    check "$t uninstaller's launcher exits with 0" "$?" 0
    wait_until 60 not running '~nsu[^ ]*\.tmp.Un\.exe'
    check "$t uninstaller done within 60 s" "$(yes_no not running '~nsu[^ ]*\.tmp.Un\.exe')" yes
}
# In place (_?=, the last option) the uninstaller runs itself, so the exit code is its own; it
# cannot remove itself then, and its folder stays with it: both go here once it is done.
uninstall_in_place() { # TAG EXPECTED_CODE OPTIONS...
    local t=$1 code=$2
    shift 2
    words "_?=$dir"
    timeout 90 wine "$uninstaller" "$@" "${as_words[@]}"
    check "$t uninstaller run in place exits with $code" "$?" "$code"
    [ "$code" = 0 ] || return
    check "$t only the uninstaller left in the folder" \
        "$(ls -A "$(unix "$dir")" 2>/dev/null | tr '\n' ' ')" "Uninstall.exe "
    rm -f "$(unix "$uninstaller")"
    rmdir "$(unix "$dir")" 2>/dev/null
}

nothing_left() { # TAG
    check "$1 program folder removed" "$(yes_no exists "$dir")" no
    check "$1 shortcut removed" "$(yes_no exists "$shortcut")" no
    check "$1 autostart value for every user removed" "$(reg_value "$run_key" Quillmoor)" "(none)"
    check "$1 Programs and Features entry removed" "$(yes_no key_exists "$uninstall_key")" no
}

# AUTOSTART is the value the program itself writes at every start: its path, quoted when it
# has a blank. USER is the user's own autostart value before the uninstall: the program's, or
# one of another copy, which stays.
round() { # keep|remove FOLDER AUTOSTART USER
    local mode=$1 t="$1 in $2:" autostart=$3 user=$4 install=(/S)
    at "$2"
    words "/D=$dir"
    [ "$dir" = 'C:\Program Files\Quillmoor' ] || install+=("${as_words[@]}")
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

    # Started as a user starts it, with a value of the user's left from an earlier start of
    # the same file: the installer's value starts it at log-on already, so the program takes
    # the user's away and writes none.
    reg_add "$user_run_key" /v Quillmoor /t REG_SZ /d "${exe^^}"
    timeout 30 wine start "$shortcut"
    wait_until 30 running 'Quillmoor.qmoor\.exe'
    check "$t the shortcut starts the program" "$(yes_no running 'Quillmoor.qmoor\.exe')" yes
    wait_until 30 value_is "$user_run_key" Quillmoor "(none)"
    check "$t no autostart value of the user's beside the installer's" \
        "$(reg_value "$user_run_key" Quillmoor)" "(none)"
    check "$t autostart value for every user as the installer wrote it" \
        "$(reg_value "$run_key" Quillmoor)" "$autostart"

    # The user's own value as a start elsewhere leaves it, and Explorer's switch beside it.
    reg_add "$user_run_key" /v Quillmoor /t REG_SZ /d "$user"
    reg_add "$approved_key" /v Quillmoor /t REG_BINARY /d 030000001020304050607001
    local options=(/S)
    [ "$mode" = remove ] && options+=(/REMOVELIST)
    if [ "$mode" = keep ]; then
        uninstall "$t" "${options[@]}"
    else
        uninstall_in_place "$t" 0 "${options[@]}"
    fi
    # The uninstaller waits on the process itself; under load, Wine's Unix process can outlive
    # that wait by a moment.
    wait_until 5 not running 'Quillmoor.qmoor\.exe'
    check "$t the running program was ended" "$(yes_no running 'Quillmoor.qmoor\.exe')" no ||
        show_pids 'Quillmoor.qmoor\.exe'
    nothing_left "$t"
    if [ "$user" = "$autostart" ]; then
        check "$t the user's autostart value naming it removed" \
            "$(reg_value "$user_run_key" Quillmoor)" "(none)"
    else
        check "$t the user's autostart value naming another copy kept" \
            "$(reg_value "$user_run_key" Quillmoor)" "$user"
    fi
    check "$t Explorer's startup switch kept" "$(reg_value "$approved_key" Quillmoor)" \
        030000001020304050607001
    timeout 30 wine reg delete "$user_run_key" /v Quillmoor /f >/dev/null 2>&1
    timeout 30 wine reg delete "$approved_key" /v Quillmoor /f >/dev/null 2>&1
    if [ "$mode" = keep ]; then
        check "$t entry list kept, as the program saved it at its exit" \
            "$(reg_value "$profile_key" Count) $(reg_value "$profile_key" Name0)" "0x1 Notepad"
    else
        check "$t entry list removed" "$(yes_no key_exists "$profile_key")" no
        check "$t the maker's key removed once empty" \
            "$(yes_no key_exists 'HKCU\Software\Velkor')" no
    fi
}

# Every user's log-on, the all-users shortcut and the uninstaller run the installed files, so
# only a folder below Program Files, which ordinary users cannot change, is taken.
for refused in 'C:\Tools\Quillmoor' 'C:\Program Files\..\Tools\Quillmoor' 'C:\Program Files' \
    'C:\Program Filesx\Quillmoor'; do
    at "$refused"
    words "/D=$dir"
    timeout 120 wine "$setup" /S "${as_words[@]}"
    check "refused $dir: installer exits with 2" "$?" 2
    check "refused $dir: nothing installed" \
        "$(yes_no exists "$exe") $(yes_no exists 'C:\Tools\Quillmoor') $(yes_no exists "$shortcut")" \
        "no no no"
    check "refused $dir: no autostart value, no Programs and Features entry" \
        "$(reg_value "$run_key" Quillmoor) $(yes_no key_exists "$uninstall_key")" "(none) no"
done

round keep 'C:\Program Files\Quillmoor' '"C:\Program Files\Quillmoor\qmoor.exe"' \
    '"C:\Program Files\Quillmoor\qmoor.exe"'
round remove 'C:\Program Files\Velkor Tools\Quillmoor' \
    '"C:\Program Files\Velkor Tools\Quillmoor\qmoor.exe"' 'C:\Tools\qmoor.exe'
rmdir "$(unix 'C:\Program Files\Velkor Tools')" 2>/dev/null
at 'C:\Program Files\Quillmoor'

# A Quillmoor that ignores the exit command: WM_CLOSE ends it. One that ignores WM_CLOSE too:
# a silent uninstall gives up before it removes anything.
holdout() { # close|never
    local t="holdout $1:"
    timeout 120 wine "$setup" /S
    check "$t installer exits with 0" "$?" 0
    wine "$build/tests/package/qmholdout.exe" "$1" >/dev/null 2>&1 &
    local holdout=$! server
    wait_until 30 running 'qmholdout\.exe'
    server=$(server_pid)
    if [ "$1" = close ]; then
        uninstall_in_place "$t" 0 /S
        # Its window is gone when the uninstaller goes on; the process may take a moment more.
        wait_until 10 not running 'qmholdout\.exe'
        check "$t ended by WM_CLOSE" "$(yes_no running 'qmholdout\.exe')" no || show_pids 'qmholdout\.exe'
        nothing_left "$t"
        return
    fi
    uninstall_in_place "$t gives up:" 2 /S
    check "$t still running" "$(yes_no running 'qmholdout\.exe')" yes || {
        holdout_gone "$holdout"
        note "wine server: pid $server before the uninstaller, $(server_pid) after"
        show_pids 'qmholdout\.exe'
    }
    check "$t program kept" "$(yes_no exists "$exe")" yes
    check "$t autostart value for every user kept" "$(reg_value "$run_key" Quillmoor)" \
        '"C:\Program Files\Quillmoor\qmoor.exe"'
    check "$t Programs and Features entry kept" "$(yes_no key_exists "$uninstall_key")" yes
    # Ended by its id: the holdout this run started, and no other.
    kill "$holdout" 2>/dev/null
    wait_until 30 not running 'qmholdout\.exe' && wait "$holdout" 2>/dev/null
    uninstall_in_place "$t once it has ended," 0 /S
    nothing_left "$t"
}
holdout close
holdout never

# A file of the installation that cannot be deleted now (held open elsewhere) is left for the
# next restart: the silent uninstall removes all else and says so with its exit code.
locked() {
    local t="locked qmoor.exe:"
    timeout 120 wine "$setup" /S
    check "$t installer exits with 0" "$?" 0
    local held='C:\qmholdout.held'
    rm -f "$(unix "$held")"
    QM_HOLDOUT_HELD=$held wine "$build/tests/package/qmholdout.exe" lock "$exe" >/dev/null 2>&1 &
    local holdout=$! server
    wait_until 30 exists "$held"
    check "$t the file is held open" "$(yes_no exists "$held")" yes
    server=$(server_pid)
    uninstall_in_place "$t" 2 /S
    check "$t the holdout still holds it after the uninstaller" \
        "$(yes_no running 'qmholdout\.exe')" yes || {
        holdout_gone "$holdout"
        note "wine server: pid $server before the uninstaller, $(server_pid) after"
        show_pids 'qmholdout\.exe'
    }
    check "$t program left" "$(yes_no exists "$exe")" yes
    check "$t shortcut, autostart value, Programs and Features entry removed" \
        "$(yes_no exists "$shortcut") $(reg_value "$run_key" Quillmoor) $(yes_no key_exists "$uninstall_key")" \
        "no (none) no"
    kill "$holdout" 2>/dev/null
    wait_until 30 not running 'qmholdout\.exe' && wait "$holdout" 2>/dev/null
    rm -f "$(unix "$held")"
    rm -rf "$(unix "$dir")"
}
locked
# The installer's first page as the user sees it: its side picture is the one drawn from the
# program's icon (the icon's light grey panel, which the stock picture has nowhere), in
# build/e2e-shots/installer-welcome.png. Closed unfinished; nothing is installed.
welcome_page() {
    local shot=$root/build/e2e-shots/installer-welcome.png pid grey
    wine "$setup" >/dev/null 2>&1 &
    pid=$!
    sleep 6
    "$root/scripts/screenshot.sh" "$shot"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    grey=$(convert "$shot" -fill black +opaque '#C0C0C0' -fill white -opaque '#C0C0C0' \
        -format '%[fx:int(mean*w*h)]' info: 2>/dev/null)
    check "welcome page shows the icon's panel (light grey pixels: ${grey:-none})" \
        "$([ "${grey:-0}" -ge 3000 ] && echo yes || echo no)" yes
    check "welcome page installed nothing" "$(yes_no exists "$exe")" no
}
welcome_page

wineserver -k >/dev/null 2>&1
echo "package: $passed passed, $failed failed"
[ $failed -eq 0 ]
