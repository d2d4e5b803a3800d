#!/usr/bin/env bash
# Takes the picture of the right-click menu with its Presets submenu open
# (docs/screenshots/menu-presets.png): the Standalone app on a virtual
# display of its own, a right-click and a pointer move made with xdotool,
# the screen read with Pillow's X11 grab, cropped to the window and menu.
#
# Usage: tools/screenshots/menu-shot.sh STANDALONE OUT.png
# (STANDALONE: e.g. build/Zorvath_artefacts/Release/Standalone/Zorvath)
set -euo pipefail
app="$1"
out="$2"

scratch="$(mktemp -d)"
display=":$((70 + RANDOM % 20))"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    kill "${standalone:-}" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1
# A home of its own: no saved scale or user presets of yours in the picture.
export HOME="$scratch" XDG_DATA_HOME="$scratch/share" XDG_CONFIG_HOME="$scratch/config"
sleep 1
"$app" >"$scratch/app.log" 2>&1 &
standalone=$!

window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --name Zorvath 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the Standalone window did not appear" >&2; exit 1; }
sleep 2

eval "$(xdotool getwindowgeometry --shell "$window")"
# Right-click over the column's empty part, then down onto "Presets": at UI
# scale 1 the menu's rows are 18 pixels (Undo, Redo, a separator, Copy
# preset, Paste preset, Presets).
xdotool mousemove $((X + 37)) $((Y + 250)) click 3
sleep 1
xdotool mousemove_relative 20 82
sleep 1

/usr/bin/python3 - "$out" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY'
import os, sys
from PIL import ImageGrab
out, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:])
image = ImageGrab.grab(xdisplay=os.environ["DISPLAY"])
image.crop((x - 24, y - 24, x + w + 320, y + h + 4)).save(out)
PY
echo "wrote $out"
