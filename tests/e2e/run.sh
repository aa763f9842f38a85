#!/usr/bin/env bash
# tests/e2e/run.sh [WINDOWS_BUILD_DIR] [qmoor_e2e.exe arguments...]
#
# Runs the end-to-end tests of the cross-built tree (default build/win) under Wine; builds
# nothing. Arguments after the folder go to the runner: parts of test names to select,
# --list, or --measure-startup [--runs=N]. The whole run is bounded by QM_E2E_TIMEOUT seconds.
# Screenshots land in build/e2e-shots. QM_DPI=144 runs everything at that DPI: the prefix's
# LogPixels is set for this run and put back afterwards.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win
if [ $# -gt 0 ] && [ -d "$1" ]; then
    build=$(cd "$1" && pwd)
    shift
fi
runner=$build/tests/e2e/qmoor_e2e.exe
[ -f "$runner" ] || {
    echo "e2e: $runner is missing; build the Windows tree first" >&2
    exit 2
}

# The tests clean the profile and the autostart values, so they run in a prefix (and on a
# display) of their own: a list made with ./dev run, in build/wine, is never touched.
export QM_WINE_DIR=${QM_WINE_DIR:-$root/build/wine-tests}
# shellcheck source=../../scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
qm_wine_up || exit 2

# Wine reads the DPI when a process starts, from the user's desktop settings.
dpi_key='HKCU\Control Panel\Desktop'
if [ -n "${QM_DPI:-}" ]; then
    saved_dpi=$(wine reg query "$dpi_key" /v LogPixels 2>/dev/null | grep -o '0x[0-9a-fA-F]*')
    restore_dpi() {
        if [ -n "$saved_dpi" ]; then
            wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d $((saved_dpi)) /f >/dev/null 2>&1
        else
            wine reg delete "$dpi_key" /v LogPixels /f >/dev/null 2>&1
        fi
        # The next run's desktop and taskbar start afresh at the DPI put back.
        wineserver -k >/dev/null 2>&1; wineserver -w
    }
    trap restore_dpi EXIT
    wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d "$QM_DPI" /f >/dev/null 2>&1 || {
        echo "e2e: could not set the DPI to $QM_DPI" >&2
        exit 2
    }
    # The desktop window and its taskbar keep the DPI they started with, and the registry
    # commands above started them; the prefix's server stays up after its last program. End
    # both (the server saves the registry as it goes), so that the tests' first program starts
    # them again at this DPI.
    wineserver -k >/dev/null 2>&1; wineserver -w
fi

QMOOR_EXE=$(winepath -w "${QMOOR_EXE_UNIX:-$build/qmoor.exe}" 2>/dev/null)
QM_SCREENSHOT=$(winepath -w "$root/scripts/screenshot.sh" 2>/dev/null)
QM_SHOTS_DIR=$root/build/e2e-shots
export QMOOR_EXE QM_SCREENSHOT QM_SHOTS_DIR
mkdir -p "$QM_SHOTS_DIR"

timeout --kill-after=10 "${QM_E2E_TIMEOUT:-900}" wine "$runner" "$@"
rc=$?
[ $rc -eq 124 ] && echo "e2e: the run took longer than ${QM_E2E_TIMEOUT:-900} s" >&2

# The tests of texts and paths once more as on a Western Windows (code page 1252). Wine takes
# the locale from the first process of a tree, so the runner itself starts under it.
if [ $# -eq 0 ]; then
    echo "e2e: the unicode. tests again under a Western locale (code page 1252)"
    LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 QM_EXPECT_ACP=1252 \
        timeout --kill-after=10 "${QM_E2E_TIMEOUT:-900}" wine "$runner" unicode.
    western=$?
    [ $rc -eq 0 ] && rc=$western
fi
exit $rc
