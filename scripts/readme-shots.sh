#!/usr/bin/env bash
# scripts/readme-shots.sh — the README's pictures, cut from the screenshots that the last run of
# the end-to-end tests took of the real program (build/e2e-shots), into docs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shots=$root/build/e2e-shots
out=$root/docs
mkdir -p "$out"
# name, crop geometry: the sheet and its dialogs open at the top left of Wine's desktop, the
# tray menus at the cursor near the notification area.
while read -r name geometry; do
    [ -f "$shots/$name.png" ] || {
        echo "readme-shots: $shots/$name.png is missing; run tests/e2e/run.sh first" >&2
        exit 1
    }
    convert "$shots/$name.png" -crop "$geometry" +repage -strip -colors 128 "PNG8:$out/$name.png"
done <<'LIST'
settings-menu-page 392x312+0+18
settings-option-page 392x312+0+18
settings-editor 392x312+0+18
settings-delete 682x430+0+18
item-menu 130x100+590+485
item-menu-icons 140x130+570+495
command-menu 130x90+486+385
LIST
ls -l "$out"
