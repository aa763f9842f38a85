#!/usr/bin/env bash
# The Wine environment for the end-to-end tests of qmoor.exe.
#
#   source scripts/wine-env.sh && qm_wine_up     # in this shell: DISPLAY, WINEPREFIX, ... exported
#   eval "$(scripts/wine-env.sh up)"              # same from a script; prints the exports
#   scripts/wine-env.sh down                      # stops wineserver and our Xvfb
#
# Everything lives under build/wine (QM_WINE_DIR; the tests set build/wine-tests): the prefix,
# the ja_JP.UTF-8 locale compiled with localedef (found through LOCPATH, so nothing system-wide
# is changed), and the Xvfb state.
# Set QM_FRESH_PREFIX=1 to throw the prefix away and build it again; QM_DISPLAY=:N to use an
# X display that is already running instead of our own Xvfb.
#
# Findings on Debian's Wine 8.0 (and 10.0 where it says so) that this relies on:
# - The ANSI code page follows the Unix locale: 932 only if setlocale(ja_JP.UTF-8) succeeds, so
#   the locale must really exist; LANG alone naming it is not enough.
# - Japanese dialog and menu texts render only with the font replacements below, which map
#   the faces that dialogs and menus ask for ("ＭＳ Ｐゴシック" among them) to the IPA fonts.
# - Xvfb has no XEmbed system tray. Without a virtual desktop Wine puts tray icons into a small
#   "Wine System Tray" window at the top left of an otherwise black screen (Wine 10: the shell's
#   Shell_TrayWnd, a small captioned window there). With the prefix's default desktop set
#   (HKCU\Software\Wine\Explorer "Desktop") and the shell enabled for it, every process of the
#   prefix runs in one desktop window filling the screen, and the first tray icon brings up a
#   taskbar with its notification area at the bottom right; a screenshot of the root window
#   shows both. Wine 8 shows that taskbar on the default desktop whether the switch is set or
#   not. Wine 10 shows it only with the switch in the key of the desktop's name
#   (HKCU\Software\Wine\Explorer\Desktops\Default "EnableShell"); with the switch in the
#   Desktops key alone it keeps the desktop window but shows no taskbar, only the small window at
#   the top left. Both places are written.
#   The desktop ends with the last program of the prefix and comes back with the next one.

# Not set -e: this file is also sourced into interactive shells.

QM_ROOT=${QM_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
QM_WINE_DIR=${QM_WINE_DIR:-$QM_ROOT/build/wine}
QM_SCREEN=${QM_SCREEN:-1024x768}
# Raised whenever qm_write_prefix_registry writes other values.
QM_PREFIX_SETTINGS=2
QM_PACKAGES=(wine wine64 xvfb imagemagick fonts-ipafont-gothic locales xdotool x11-utils)

export WINEPREFIX=${WINEPREFIX:-$QM_WINE_DIR/prefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs, and no menu entries written into the host's home.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}
export LOCPATH=$QM_WINE_DIR/locale

qm_log() { echo "wine-env: $*" >&2; }

qm_install_packages() {
    local missing=() p
    for p in "${QM_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    qm_log "installing ${missing[*]}"
    local sudo=
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
}

# ja_JP for the program's own texts; en_US for the tests that run it as on a Western Windows.
qm_make_locale() {
    local l
    for l in ja_JP en_US; do
        [ -f "$LOCPATH/$l.UTF-8/LC_CTYPE" ] && continue
        mkdir -p "$LOCPATH"
        # localedef exits 1 on mere warnings (the ja_JP source has some), so judge by the result.
        localedef -c -i $l -f UTF-8 "$LOCPATH/$l.UTF-8" 2>/dev/null
        [ -f "$LOCPATH/$l.UTF-8/LC_CTYPE" ] || {
            qm_log "localedef could not build $l.UTF-8"
            return 1
        }
    done
}

qm_display_alive() { xdpyinfo -display "$1" >/dev/null 2>&1; }

qm_start_xvfb() {
    if [ -n "${QM_DISPLAY:-}" ]; then
        export DISPLAY=$QM_DISPLAY
        qm_display_alive "$DISPLAY" || {
            qm_log "display $DISPLAY is not reachable"
            return 1
        }
        return 0
    fi
    local pid disp
    if [ -f "$QM_WINE_DIR/xvfb.pid" ] && [ -f "$QM_WINE_DIR/xvfb.display" ]; then
        pid=$(cat "$QM_WINE_DIR/xvfb.pid")
        disp=$(cat "$QM_WINE_DIR/xvfb.display")
        if qm_display_ours "$disp" "$pid"; then
            export DISPLAY=$disp
            return 0
        fi
    fi
    mkdir -p "$QM_WINE_DIR"
    # Xvfb picks a free number itself and writes it to the given descriptor once it listens. A
    # number that looks free in our /tmp can still be held through X's abstract socket by a
    # server of another root or namespace, which would then answer in place of ours; Xvfb's own
    # choice tries the bind and moves on. Its own session, so that a timeout around a test run
    # does not take the display down.
    local numfile=$QM_WINE_DIR/xvfb.number
    rm -f "$numfile"
    setsid -f Xvfb -displayfd 3 -screen 0 "${QM_SCREEN}x24" -nolisten tcp -noreset \
        >"$QM_WINE_DIR/xvfb.log" 2>&1 </dev/null 3>"$numfile"
    local i n=
    for i in $(seq 100); do
        n=$(tr -dc 0-9 <"$numfile" 2>/dev/null)
        [ -n "$n" ] && qm_display_alive ":$n" && break
        sleep 0.1
    done
    [ -n "$n" ] && qm_display_alive ":$n" || {
        qm_log "Xvfb did not come up (see $QM_WINE_DIR/xvfb.log)"
        return 1
    }
    # With -displayfd Xvfb writes no lock file, and setsid -f leaves no trace of its pid: it is
    # the Xvfb whose output goes to our log. The same file, not the same name: from inside a
    # chroot, the log of a server outside it reads by its path out there, which can be ours.
    local p
    pid=
    for p in $(pgrep -x Xvfb); do
        [ "/proc/$p/fd/1" -ef "$QM_WINE_DIR/xvfb.log" ] && pid=$p
    done
    qm_display_ours ":$n" "$pid" || {
        qm_log "display :$n answers, but not from the Xvfb started here"
        return 1
    }
    echo "$pid" >"$QM_WINE_DIR/xvfb.pid"
    echo ":$n" >"$QM_WINE_DIR/xvfb.display"
    export DISPLAY=:$n
}

# True when display $1 answers and process $2 is an Xvfb that holds its listening socket, the
# abstract one that clients try first included.
qm_display_ours() {
    local disp=$1 pid=$2 n=${1#:} inode fds
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || return 1
    fds=$(ls -l "/proc/$pid/fd" 2>/dev/null)
    for inode in $(awk -v a="@/tmp/.X11-unix/X$n" '$8 == a { print $7 }' /proc/net/unix); do
        grep -q "socket:\[$inode\]" <<<"$fds" || return 1
    done
    qm_display_alive "$disp"
}

# Values the prefix needs: the font replacements, the desktop with its taskbar, no crash dialog.
qm_write_prefix_registry() {
    local reg=$QM_WINE_DIR/prefix-settings.reg f
    local -a proportional=("ＭＳ Ｐゴシック" "MS PGothic" "MS UI Gothic" "MS Shell Dlg"
        "MS Shell Dlg 2" "Tahoma" "MS Sans Serif" "Microsoft Sans Serif" "Segoe UI" "System")
    local -a fixed=("ＭＳ ゴシック" "MS Gothic" "Courier New" "Fixedsys" "Terminal")
    {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]'
        for f in "${proportional[@]}"; do echo "\"$f\"=\"IPAPGothic\""; done
        for f in "${fixed[@]}"; do echo "\"$f\"=\"IPAGothic\""; done
        echo
        echo '[HKEY_CURRENT_USER\Software\Wine\Explorer]'
        echo '"Desktop"="Default"'
        echo
        echo '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]'
        echo "\"Default\"=\"$QM_SCREEN\""
        echo '"EnableShell"=dword:00000001'
        echo
        # Where Wine 10 looks for the shell's switch: the key of the desktop's name (see above).
        echo '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops\Default]'
        echo '"EnableShell"=dword:00000001'
        echo
        # A crash ends the test run's process instead of leaving a debugger dialog on the
        # desktop, where it would stand in every later screenshot.
        echo '[HKEY_CURRENT_USER\Software\Wine\WineDbg]'
        echo '"ShowCrashDialog"=dword:00000000'
        echo
    } | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE >"$reg.body"
    # regedit reads version 5 files as UTF-16 only with the byte-order mark.
    { printf '\xff\xfe' && cat "$reg.body"; } >"$reg" && rm -f "$reg.body"
    wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
}

qm_make_prefix() {
    if [ "${QM_FRESH_PREFIX:-0}" = 1 ] || [ ! -f "$WINEPREFIX/.qm-ready" ]; then
        wineserver -k >/dev/null 2>&1
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        qm_log "creating $WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || {
            qm_log "wineboot failed"
            return 1
        }
        wineserver -w
        QM_FRESH_PREFIX=0
    fi
    wineserver -p >/dev/null 2>&1
    # .qm-ready holds the version of the values written into the prefix: a prefix made before
    # they changed gets them again.
    if [ "$(cat "$WINEPREFIX/.qm-ready" 2>/dev/null)" != "$QM_PREFIX_SETTINGS" ]; then
        qm_write_prefix_registry || {
            qm_log "could not write the prefix's registry"
            return 1
        }
        echo "$QM_PREFIX_SETTINGS" >"$WINEPREFIX/.qm-ready"
    fi
}

qm_wine_up() {
    qm_install_packages || return 1
    qm_make_locale || return 1
    # Only now: naming a locale that does not exist yet makes every program complain. This
    # shell itself cannot load it (bash does not look at a LOCPATH set in the same shell) and
    # would say so; the programs it starts can.
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 2>/dev/null
    qm_start_xvfb || return 1
    qm_make_prefix || return 1
}

qm_wine_down() {
    wineserver -k >/dev/null 2>&1
    if [ -z "${QM_DISPLAY:-}" ] && [ -f "$QM_WINE_DIR/xvfb.pid" ]; then
        kill "$(cat "$QM_WINE_DIR/xvfb.pid")" 2>/dev/null
        rm -f "$QM_WINE_DIR/xvfb.pid" "$QM_WINE_DIR/xvfb.display"
    fi
    return 0
}

qm_print_env() {
    local v
    for v in DISPLAY WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES LOCPATH LANG LC_ALL; do
        printf 'export %s=%q 2>/dev/null\n' "$v" "${!v}"
    done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case "${1:-up}" in
    up) qm_wine_up && qm_print_env ;;
    down) qm_wine_down ;;
    *)
        echo "usage: $0 [up|down]" >&2
        exit 2
        ;;
    esac
fi
