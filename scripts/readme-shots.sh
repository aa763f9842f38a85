#!/usr/bin/env bash
# scripts/readme-shots.sh — the README's pictures, cut from the screenshots that the last run of
# the end-to-end tests took of the real program (build/e2e-shots), into docs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shots=$root/build/e2e-shots
out=$root/docs
mkdir -p "$out"
# Each picture is the screen cut down to what stands on the desktop: the sheet and its dialogs
# open centred, the tray menus beside the icon, wherever the shell shows it (the taskbar's
# notification area at the bottom under Wine 8, a small window at the top left under Wine 10).
# The desktop is one colour, read at the middle of the left edge; the taskbar along the bottom
# is cut off first. `pad` keeps a margin of desktop around what is left.
taskbar=30
pad=8
for name in settings-menu-page settings-option-page settings-extra-page settings-editor settings-delete \
    item-menu item-menu-icons command-menu; do
    [ -f "$shots/$name.png" ] || {
        echo "readme-shots: $shots/$name.png is missing; run tests/e2e/run.sh first" >&2
        exit 1
    }
    height=$(identify -format '%h' "$shots/$name.png")
    desktop=$(convert "$shots/$name.png" -format "%[pixel:p{1,$((height / 2))}]" info:)
    convert "$shots/$name.png" -gravity South -chop "0x$taskbar" +gravity \
        -bordercolor "$desktop" -border 1 -fuzz 1% -trim +repage \
        -bordercolor "$desktop" -border "$pad" -strip -colors 128 "PNG8:$out/$name.png"
done
ls -l "$out"
