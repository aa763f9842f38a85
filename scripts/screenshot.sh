#!/usr/bin/env bash
# screenshot.sh OUT.png — the whole X display as a PNG. The end-to-end runner calls it from
# inside Wine, so the file appears in one rename, never half written.
set -eu
[ $# -eq 1 ] || {
    echo "usage: $0 OUT.png" >&2
    exit 2
}
out=$1
if [ -z "${DISPLAY:-}" ]; then
    state=${QM_WINE_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build/wine}/xvfb.display
    [ -f "$state" ] || {
        echo "screenshot: no DISPLAY and no Xvfb started by wine-env.sh" >&2
        exit 1
    }
    DISPLAY=$(cat "$state")
fi
mkdir -p "$(dirname "$out")"
tmp="$out.part"
import -display "$DISPLAY" -window root "png:$tmp"
mv -f "$tmp" "$out"
