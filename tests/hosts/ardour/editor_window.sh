#!/usr/bin/env bash
# Zorvath's editor inside Ardour 7's GUI (Debian's package), on a virtual
# display of our own with Mesa's software OpenGL and the "None (Dummy)"
# audio backend:
#
#   editor_window.sh VST3_BUNDLE OUT_FOLDER
#
# A session with Zorvath on a stereo track (slot 1 = Soft clip, so that it
# has a knob) is made headless by ardour7-lua; Ardour's GUI opens it with the
# plug-in's window already open, xdotool drags slot 1's knob up 60 px in
# 3-px steps, Ardour saves the session and quits. Checked: the plug-in's
# window appeared (and drew something); Module 1 Value in the saved session
# went up by 0.3 (+-0.02); no JUCE assertion in Ardour's output.
# OUT_FOLDER gets ardour-editor.png (the plug-in's window before the drag),
# ardour-editor-after.png, ardour-screen.png (the whole display) and
# ardour.log. Exit status 0 only when every check passes.
#
# Environment: ZORVATH_ARDOUR_WORK (where the scratch folder is made),
# ZORVATH_ARDOUR_KEEP=1 (keep it), ARDOUR_LIBDIR, ZORVATH_PYTHON (a Python 3
# with Pillow; default Debian's /usr/bin/python3).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 VST3_BUNDLE OUT_FOLDER" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/isolated_env.sh"
bundle=$(realpath -e "$1")
mkdir -p "$2"
out=$(realpath "$2")

libdir=${ARDOUR_LIBDIR:-/usr/lib/ardour7}
scanner=$libdir/ardour-vst3-scanner
python=${ZORVATH_PYTHON:-/usr/bin/python3}
for tool in ardour ardour7-lua Xvfb xdotool xwininfo; do
    command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ -x "$scanner" ] || { echo "no $scanner (Debian package 'ardour')" >&2; exit 1; }
"$python" -c 'import PIL.ImageGrab' 2> /dev/null || { echo "$python has no Pillow" >&2; exit 1; }

# Editor coordinates of slot 1's knob with 4 modules at UI scale 1, and the
# drag: 20 steps of 3 px up, which the editor turns into +0.3. Ardour 7.3
# widens the editor's view to its toolbar's width (412 px, not 152); the
# editor draws at its own size in the view's top-left corner, so the knob is
# drawn where it answers.
knob_x=100 knob_y=103
steps=20 step=3 want_delta=0.3 tolerance=0.02

parent=${ZORVATH_ARDOUR_WORK:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
work=$(realpath "$(mktemp -d "$parent/zorvath-ardour-gui.XXXXXX")")
display="" ardour_pid=""
stop_ardour() {
    # Ardour runs in a process group of its own (setsid): the group goes,
    # with whatever Ardour started in it, and nothing else.
    [ -n "$ardour_pid" ] || return 0
    kill -TERM -- "-$ardour_pid" 2> /dev/null || true
    for _ in $(seq 1 50); do
        kill -0 -- "-$ardour_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$ardour_pid" 2> /dev/null || true
    ardour_pid=""
}
cleanup() {
    stop_ardour
    [ -z "$display" ] || "$here/../../support/stop-display.sh" "$display"
    if [ "${ZORVATH_ARDOUR_KEEP:-0}" = 1 ]; then echo "scratch folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$(date +%s)
failures=0
pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
info() { echo "INFO  $*"; }
elapsed() { echo "$(( $(date +%s) - started )) s"; }
# Screenshot of the display, whole or cropped to X,Y,W,H.
grab() {
    "$python" - "$DISPLAY" "$1" ${2:+"$2"} << 'EOF'
import sys
from PIL import ImageGrab
image = ImageGrab.grab(xdisplay=sys.argv[1])
if len(sys.argv) > 3:
    x, y, w, h = map(int, sys.argv[3].split(","))
    image = image.crop((x, y, x + w, y + h))
image.save(sys.argv[2])
EOF
}
# Gives up with a picture of the display and the window list.
give_up() {
    fail "$*"
    if [ -n "${DISPLAY:-}" ]; then
        grab "$out/ardour-screen.png" || true
        xwininfo -root -tree 2> /dev/null | grep '"' | sed 's/^ */        /' || true
        echo "        the display at that moment: $out/ardour-screen.png"
    fi
    [ -s "$out/ardour.log" ] && tail -n 15 "$out/ardour.log" | sed 's/^/        /'
    echo "FAIL  Zorvath's editor in Ardour ($(elapsed))"
    exit 1
}

# A snapshot of the bundle (the build may replace it) and a home of our own:
# Ardour reads and writes nothing of the user's, and sees no other plug-in.
mkdir -p "$work/vst3" "$work/empty" "$work/home/.config/ardour7" "$work/home/.cache" \
         "$work/home/.local/share" "$work/home/run" "$work/home/tmp"
chmod 700 "$work/home/run"
cp -a "$bundle" "$work/vst3/"
home=$work/home
ardour_isolated_env "$home" "$work/vst3" "$work/empty" "$work/empty" "$libdir" LIBGL_ALWAYS_SOFTWARE=1

# Without these the GUI starts with its first-run wizard (the ".a7" marker
# says it has run) and then its Audio/MIDI Setup dialog, which does not even
# list the Dummy backend unless hide-dummy-backend is off. With a saved
# engine state for the Dummy backend that matches the session's EngineHints
# and try-autostart-engine on, the engine starts by itself and no "Engine
# I/O device has changed" warning comes up.
touch "$home/.config/ardour7/.a7"
cat > "$home/.config/ardour7/config" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# Ardour loads only VST3s its scanner has cached.
"${env_args[@]}" "$scanner" -f "$work/vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 \
    || give_up "ardour-vst3-scanner refused the bundle: $(tail -n 3 "$work/scan.log")"

# The session, made headless; the GUI only opens it.
session=$work/session
"${env_args[@]}" timeout -k 10 120 ardour7-lua "$here/session.lua" mode=editor format=VST3 rate=48000 \
    dir="$session" name=zorvath > "$work/create.log" 2>&1 || true
if ! grep -q '^RESULT complete' "$work/create.log" || [ ! -s "$session/zorvath.ardour" ]; then
    give_up "ardour7-lua did not make the session: $(grep -E '^(CHECK FAIL|INFO Module)' "$work/create.log" | tr '\n' ' ')"
fi

# Prints Module 1 Value as the session file has it.
session_value() {
    "$python" - "$1" << 'EOF'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for c in root.iter("Controllable"):
    if c.get("name") == "Module 1 Value":
        print(c.get("value"))
        break
EOF
}
# Ardour reopens a plug-in's window that a session saved as open: the window
# proxy "P-<route id>-<processor id>" in the session's Extra/UI node. Put
# there, it opens the editor without clicks in the mixer strip, to the right
# of the main window (1348 x 713 at the top left) so that nothing covers it.
"$python" - "$session/zorvath.ardour" << 'EOF'
import sys
import xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
root = tree.getroot()
window = None
for route in root.iter("Route"):
    for proc in route.iter("Processor"):
        if proc.get("type") == "vst3" and proc.get("name") == "Zorvath":
            window = "P-%s-%s" % (route.get("id"), proc.get("id"))
if window is None:
    sys.exit("no Zorvath processor in the session")
extra = root.find("Extra")
if extra is None:
    extra = ET.SubElement(root, "Extra")
ui = extra.find("UI")
if ui is None:
    ui = ET.SubElement(extra, "UI")
ET.SubElement(ui, "Window", {"name": window, "visible": "1", "x-off": "1400", "y-off": "0",
                             "x-size": "-1", "y-size": "-1", "custom-ui": "1"})
tree.write(path, encoding="UTF-8", xml_declaration=True)
EOF
before=$(session_value "$session/zorvath.ardour")
[ -n "$before" ] || give_up "no 'Module 1 Value' in the session ardour7-lua saved"

# A display of our own.
display=$work/display
"$here/../../support/start-display.sh" "$display" 2>&1 || give_up "Xvfb did not start"
DISPLAY=":$(head -n 1 "$display/display")"
export DISPLAY

# -n: no splash, -a: no announcements from the web.
setsid "${env_args[@]}" ardour -n -a "$session/zorvath.ardour" > "$out/ardour.log" 2>&1 < /dev/null &
ardour_pid=$!

# The plug-in's window: Ardour names it "<track>: <plug-in> (by <maker>) [VST3]".
plugwin=""
for _ in $(seq 1 180); do
    kill -0 "$ardour_pid" 2> /dev/null || give_up "Ardour ended before the plug-in's window appeared"
    plugwin=$(xdotool search --name 'Zorvath.*\[VST3\]' 2> /dev/null | head -n 1 || true)
    [ -n "$plugwin" ] && break
    sleep 0.5
done
[ -n "$plugwin" ] || give_up "no plug-in window within 90 s"
opened="$(elapsed)"

# The editor is the largest window inside the plug-in's: Ardour's toolbar
# (presets, bypass, latency ...) sits above it. Prints "X Y W H" on screen.
editor_geometry() {
    xwininfo -tree -id "$plugwin" 2> /dev/null \
        | sed -n 's/^ *0x[0-9a-f]* [^:]*: ([^)]*) *\([0-9]*\)x\([0-9]*\)[-+][-0-9]*[-+][-0-9]* *+\(-\?[0-9]*\)+\(-\?[0-9]*\)$/\1 \2 \3 \4/p' \
        | sort -k1,1nr -k2,2nr | head -n 1 | awk '{ print $3, $4, $1, $2 }'
}
# How many colours the editor's area shows: a few means not drawn yet.
colours() {
    "$python" - "$DISPLAY" "$1" << 'EOF'
import sys
from PIL import ImageGrab
x, y, w, h = map(int, sys.argv[2].split())
print(len(ImageGrab.grab(xdisplay=sys.argv[1]).crop((x, y, x + w, y + h)).getcolors(1 << 20) or []))
EOF
}
geometry="" drawn=0
for _ in $(seq 1 60); do
    xdotool windowraise "$plugwin" 2> /dev/null || true
    geometry=$(editor_geometry)
    if [ -n "$geometry" ] && [ "$(colours "$geometry")" -gt 50 ]; then
        drawn=1
        break
    fi
    sleep 0.5
done
read -r ex ey ew eh <<< "${geometry:-0 0 0 0}"
# Let the software renderer settle before the picture.
sleep 1
read -r wx wy ww wh <<< "$(xwininfo -id "$plugwin" | awk -F': *' '/Absolute upper-left X/ { x = $2 }
    /Absolute upper-left Y/ { y = $2 } /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print x, y, w, h }')"
grab "$out/ardour-editor.png" "$wx,$wy,$ww,$wh"
grab "$out/ardour-screen.png"
if [ $drawn = 1 ]; then
    pass "plug-in window: '$(xdotool getwindowname "$plugwin")' after $opened, editor ${ew}x${eh} at $ex,$ey, drawn; $out/ardour-editor.png"
else
    fail "plug-in window appeared after $opened, but its editor (${geometry:-not found}) was never drawn; $out/ardour-editor.png"
fi
info "the editor's view as Ardour sized it: ${ew}x${eh} px (its own size at UI scale 1: 152x534)"

# The drag, as a mouse makes it: press, relative steps with pauses, release.
if [ $drawn = 1 ]; then
    xdotool mousemove $((ex + knob_x)) $((ey + knob_y))
    sleep 0.3
    xdotool mousedown 1
    for _ in $(seq 1 $steps); do
        xdotool mousemove_relative -- 0 "-$step"
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 1
    grab "$out/ardour-editor-after.png" "$wx,$wy,$ww,$wh"
    xdotool mousemove 5 5
fi

# Ctrl+S in the main window; the session file's new time says it is saved.
main=$(xdotool search --name '^\*?zorvath - Ardour$' 2> /dev/null | head -n 1 || true)
[ -n "$main" ] || give_up "Ardour's main window '[*]zorvath - Ardour' not found"
mtime() { stat -c %Y "$session/zorvath.ardour"; }
touch -d @946684800 "$session/zorvath.ardour"
saved=0
for _ in 1 2 3; do
    xdotool windowraise "$main" windowfocus "$main" 2> /dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers ctrl+s
    for _ in $(seq 1 40); do
        [ "$(mtime)" -gt 946684800 ] && { saved=1; break; }
        sleep 0.25
    done
    [ $saved = 1 ] && break
done
[ $saved = 1 ] || give_up "Ctrl+S did not save the session"
after=$(session_value "$session/zorvath.ardour")

# Ctrl+Q; Ardour asks nothing about a saved session. A hang on the way out is
# noted, not failed: the state is saved by then.
xdotool windowfocus "$main" 2> /dev/null || true
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 60); do
    kill -0 "$ardour_pid" 2> /dev/null || break
    sleep 0.5
done
if kill -0 "$ardour_pid" 2> /dev/null; then
    info "Ardour was still running 30 s after Ctrl+Q; stopped"
    stop_ardour
else
    wait "$ardour_pid" 2> /dev/null && status=0 || status=$?
    ardour_pid=""
    [ "$status" -eq 0 ] || info "Ardour ended with status $status after Ctrl+Q"
fi

if awk -v b="$before" -v a="$after" -v d="$want_delta" -v t="$tolerance" \
       'BEGIN { x = a - b - d; exit !(x <= t && x >= -t) }'; then
    pass "drag: Module 1 Value $before -> $after in the saved session (+$want_delta +-$tolerance wanted)"
else
    fail "drag: Module 1 Value $before -> ${after:-missing} in the saved session (+$want_delta +-$tolerance wanted)"
fi
if grep -q "JUCE Assertion failure" "$out/ardour.log"; then
    fail "JUCE assertion in Ardour's output:"
    grep "JUCE Assertion failure" "$out/ardour.log" | sort | uniq -c | head -n 10 | sed 's/^/        /'
else
    pass "no JUCE assertion in Ardour's output ($out/ardour.log)"
fi

echo "==== Zorvath's editor in Ardour ($(ardour7-lua --version 2> /dev/null | head -n 1 || echo Ardour 7)), $(elapsed)"
[ $failures -eq 0 ] && echo "every check passed" || echo "$failures check(s) FAILED"
[ $failures -eq 0 ]
