#!/usr/bin/env bash
# Zorvath's editor inside Ardour 7's GUI (Debian's package), on a virtual
# display of our own (1920 x 1200) with Mesa's software OpenGL and the
# "None (Dummy)" audio backend:
#
#   editor_window.sh VST3_BUNDLE XCLOSEWINDOW OUT_FOLDER [VST3_PRESETS LV2_BUNDLE]
#
# A session with Zorvath on two stereo tracks is made headless by
# ardour7-lua: "Zorvath test" with slot 1 = Soft clip (so that it has a
# knob), "Zorvath two" with slot 1 = Fold and six modules. Ardour's GUI opens
# it with both plug-in windows open. Checked, in three runs of Ardour:
#
# 1. Both windows drawn, each its own state (its size for its module count,
#    its own slot 1).
#    Keys stay Ardour's: Ctrl+S saves the session (the session file's time
#    says so) with the plug-in's window focused, and again after a knob drag
#    and after a click in the editor, the pointer still over it; space
#    starts the transport (the playhead Ardour saves moved). The drag itself
#    moved Module 1 Value by 0.3.
#    The window closed (as a window manager closes it) and opened again
#    (double-click on the plug-in in the mixer strip) 10 times; then a drag
#    still moves the knob.
#    Every scale of the right-click menu, up and down again: the editor's
#    view is the scaled size, Ardour's window holds all of it on the screen,
#    and a click on the quality switch at the scaled place toggles it. The
#    largest and smallest are pictured. A scale chosen last survives the
#    window closing and opening again.
# 2. The session reloaded: the window opens at that scale. Then, with
#    VST3_PRESETS (the build's VENDOR/PLUGIN/NAME.vstpreset tree, put where
#    Ardour looks for them), entries chosen from Ardour's own preset box in
#    the plug-in window's toolbar, as a user chooses them: factory presets
#    and a VST3 program. After each, Ctrl+S saves within 10 s (Ardour 7.3
#    froze for good here before), the session names the entry as the
#    preset loaded last and not changed since, and the editor draws it: the
#    size of its module count, another slot 1 than before.
# 3. With Mesa limited to OpenGL 3.0 and GLSL 1.30 (an old driver): Ardour
#    does not end (JUCE's own attempt at OpenGL 3.2 used to raise an X error
#    that GTK answers by quitting), the window shows the plain message, and
#    Ctrl+S still saves.
# 4. With LV2_BUNDLE, the same from the LV2's preset box, in a session of
#    its own.
# And no JUCE assertion in any of Ardour's output. OUT_FOLDER gets the
# pictures (ardour-*.png) and Ardour's output (ardour-*.log). Exit status 0
# only when every check passes.
#
# Environment: ZORVATH_ARDOUR_WORK (where the scratch folder is made),
# ZORVATH_ARDOUR_KEEP=1 (keep it), ARDOUR_LIBDIR, ZORVATH_PYTHON (a Python 3
# with Pillow; default Debian's /usr/bin/python3).
set -euo pipefail

if [ $# -ne 3 ] && [ $# -ne 5 ]; then
    echo "usage: $0 VST3_BUNDLE XCLOSEWINDOW OUT_FOLDER [VST3_PRESETS LV2_BUNDLE]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/isolated_env.sh"
bundle=$(realpath -e "$1")
closer=$(realpath -e "$2")
mkdir -p "$3"
out=$(realpath "$3")
vst3_presets="" lv2_bundle=""
if [ $# -eq 5 ]; then
    vst3_presets=$(realpath -e "$4")
    lv2_bundle=$(realpath -e "$5")
fi

libdir=${ARDOUR_LIBDIR:-/usr/lib/ardour7}
scanner=$libdir/ardour-vst3-scanner
python=${ZORVATH_PYTHON:-/usr/bin/python3}
for tool in ardour ardour7-lua Xvfb xdotool xwininfo; do
    command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ -x "$scanner" ] || { echo "no $scanner (Debian package 'ardour')" >&2; exit 1; }
"$python" -c 'import PIL.ImageGrab' 2> /dev/null || { echo "$python has no Pillow" >&2; exit 1; }
checks() { "$python" "$here/editor_checks.py" "$@"; }

# Editor coordinates (design pixels: times the UI scale on the screen) of
# slot 1's knob, an empty slot, the word mark (empty space: the right-click
# menu has no description there) and the quality switch, with 4 modules.
# A drag of 20 steps of 3 px up turns the knob by +0.3 at any scale.
knob=(100 103) empty_slot=(40 181) wordmark=(12 300) quality=(74 7)
steps=20 step=3 want_delta=0.3 tolerance=0.02
# The menu's scales on this display (1920 x 1200, rendering scale 1): the
# design height 534 times each fits, 2.5 would not.
scales=(1 1.25 1.5 1.75 2)
scale_row=2 # "Scale" is the second row from the menu's bottom
windows_at=(1400 980) # where the two plug-in windows open

parent=${ZORVATH_ARDOUR_WORK:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
work=$(realpath "$(mktemp -d "$parent/zorvath-ardour-gui.XXXXXX")")
display="" ardour_pid="" log=""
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
check() { # check COMMAND... -- WHAT: PASS or FAIL as the command ends
    local command=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        command+=("$1")
        shift
    done
    shift
    if "${command[@]}"; then pass "$*"; else fail "$*"; fi
}
# Gives up with a picture of the display and the window list.
give_up() {
    fail "$*"
    if [ -n "${DISPLAY:-}" ]; then
        checks grab "$out/ardour-screen.png" || true
        xwininfo -root -tree 2> /dev/null | grep '"' | sed 's/^ */        /' || true
        echo "        the display at that moment: $out/ardour-screen.png"
    fi
    [ -n "$log" ] && [ -s "$log" ] && tail -n 15 "$log" | sed 's/^/        /'
    echo "FAIL  Zorvath's editor in Ardour ($(elapsed))"
    exit 1
}
# Arithmetic that bash has not: awk prints the value of an expression.
calc() { awk "BEGIN { printf \"%d\", $* }"; }
scaled() { calc "int($1 * $2 + 0.5)"; } # a design-pixel coordinate on the screen

# A snapshot of the bundle (the build may replace it) and a home of our own:
# Ardour reads and writes nothing of the user's, and sees no other plug-in.
mkdir -p "$work/vst3" "$work/lv2" "$work/empty" "$work/home/.config/ardour7" "$work/home/.cache" \
         "$work/home/.local/share" "$work/home/run" "$work/home/tmp"
chmod 700 "$work/home/run"
cp -a "$bundle" "$work/vst3/"
[ -z "$lv2_bundle" ] || cp -a "$lv2_bundle" "$work/lv2/"
home=$work/home
if [ -n "$vst3_presets" ]; then
    mkdir -p "$home/.vst3/presets"
    cp -a "$vst3_presets/." "$home/.vst3/presets/"
fi
ardour_isolated_env "$home" "$work/vst3" "$work/lv2" "$work/empty" "$libdir" LIBGL_ALWAYS_SOFTWARE=1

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

# The session, made headless; the GUI only opens it. The second track's
# Zorvath: Fold (6/21) in slot 1 at 0.5, six modules (5/7).
session=$work/session
file=$session/zorvath.ardour
"${env_args[@]}" timeout -k 10 120 ardour7-lua "$here/session.lua" mode=editor format=VST3 rate=48000 \
    dir="$session" name=zorvath second=b0m0id:0.285714,b0m0val:0.5,modulecount:0.714286 \
    > "$work/create.log" 2>&1 || true
if ! grep -q '^RESULT complete' "$work/create.log" || [ ! -s "$file" ]; then
    give_up "ardour7-lua did not make the session: $(grep -E '^(CHECK FAIL|INFO Module)' "$work/create.log" | tr '\n' ' ')"
fi
# Both plug-in windows open with the session, right of the main window
# (1348 x 713 at the top left).
checks windows "$file" "${windows_at[@]}" || give_up "the session's plug-in windows could not be set"
value() { checks value "$file" "Zorvath test" "$1"; }
before=$(value "Module 1 Value")
[ -n "$before" ] || give_up "no 'Module 1 Value' in the session ardour7-lua saved"

display=$work/display
"$here/../../support/start-display.sh" "$display" -screen 0 1920x1200x24 2>&1 || give_up "Xvfb did not start"
DISPLAY=":$(head -n 1 "$display/display")"
export DISPLAY

# Starts Ardour on the session, with any NAME=VALUE words added to its
# environment, its output in OUT_FOLDER/ardour-NAME.log; waits for its main
# window.
start_ardour() {
    local name=$1
    shift
    log=$out/ardour-$name.log
    # -n: no splash, -a: no announcements from the web.
    setsid "${env_args[@]}" "$@" ardour -n -a "$file" > "$log" 2>&1 < /dev/null &
    ardour_pid=$!
    main=""
    for _ in $(seq 1 180); do
        kill -0 "$ardour_pid" 2> /dev/null || give_up "Ardour ended while starting ($name)"
        main=$(xdotool search --name '^\*?zorvath - Ardour$' 2> /dev/null | head -n 1 || true)
        [ -n "$main" ] && break
        sleep 0.5
    done
    [ -n "$main" ] || give_up "no main window within 90 s ($name)"
}
# Ctrl+Q in the main window; Ardour asks nothing about a saved session. A
# hang on the way out is noted, not failed: the state is saved by then.
quit_ardour() {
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
        local status=0
        wait "$ardour_pid" 2> /dev/null || status=$?
        ardour_pid=""
        [ "$status" -eq 0 ] || info "Ardour ended with status $status after Ctrl+Q"
    fi
}
# The window of track $1's plug-in, into variable $2: Ardour names it
# "<track>: <plug-in> (by <maker>) [FORMAT]", the format $3 (default VST3).
plugin_window() {
    local w=""
    for _ in $(seq 1 180); do
        kill -0 "$ardour_pid" 2> /dev/null || give_up "Ardour ended before the window of '$1' appeared"
        w=$(xdotool search --name "^$1: Zorvath.*\\[${3:-VST3}\\]" 2> /dev/null | head -n 1 || true)
        [ -n "$w" ] && break
        sleep 0.5
    done
    [ -n "$w" ] || give_up "no window of '$1' within 90 s"
    printf -v "$2" '%s' "$w"
}
# The editor's view is the largest window inside the plug-in's: Ardour's
# toolbar (presets, bypass, latency ...) sits above it. "X Y W H" on screen.
editor_geometry() {
    xwininfo -tree -id "$1" 2> /dev/null \
        | sed -n 's/^ *0x[0-9a-f]* [^:]*: ([^)]*) *\([0-9]*\)x\([0-9]*\)[-+][-0-9]*[-+][-0-9]* *+\(-\?[0-9]*\)+\(-\?[0-9]*\)$/\1 \2 \3 \4/p' \
        | sort -k1,1nr -k2,2nr | head -n 1 | awk '{ print $3, $4, $1, $2 }'
}
window_geometry() {
    xwininfo -id "$1" | awk -F': *' '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
        /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print x, y, w, h }'
}
viewable() { xwininfo -id "$1" 2> /dev/null | grep -q IsViewable; }
# Waits until the editor in window $1 is $2 pixels tall (any when empty)
# and drawn; sets ex ey ew eh. Let the software renderer settle after.
editor_drawn() {
    local geometry=""
    for _ in $(seq 1 80); do
        geometry=$(editor_geometry "$1")
        if [ -n "$geometry" ]; then
            read -r ex ey ew eh <<< "$geometry"
            if { [ -z "${2:-}" ] || [ "$eh" -eq "$2" ]; } && checks drawn $geometry; then
                sleep 0.3
                return 0
            fi
        fi
        sleep 0.25
    done
    read -r ex ey ew eh <<< "${geometry:-0 0 0 0}"
    return 1
}
# Ctrl+S typed to whatever has the focus now, the pointer where it is;
# true when the session file was written.
saves() {
    touch -d @946684800 "$file"
    xdotool key --clearmodifiers ctrl+s
    for _ in $(seq 1 40); do
        [ "$(stat -c %Y "$file")" -gt 946684800 ] && return 0
        sleep 0.25
    done
    return 1
}
# A drag of slot 1's knob in the editor at ex, ey (scale 1), as a mouse
# makes it: press, relative steps with pauses, release.
drag_knob() {
    xdotool mousemove $((ex + knob[0])) $((ey + knob[1]))
    sleep 0.3
    xdotool mousedown 1
    for _ in $(seq 1 $steps); do
        xdotool mousemove_relative -- 0 "-$step"
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 1
}
# Entries of Ardour's preset box for the plug-in in window $1 at UI scale
# $2, each "LABEL|INDEX|MODULES": chosen, then saved with Ctrl+S, and the
# editor drawn with that many modules and a slot 1 unlike the one before.
preset_box() {
    local window=$1 s=$2 entry label index modules state face previous what current=-1 want
    shift 2
    editor_drawn "$window" || true
    previous=$(checks colour $((ex + $(scaled 30 "$s"))) $((ey + $(scaled 70 "$s"))) "$(scaled 100 "$s")" "$(scaled 60 "$s")")
    for entry in "$@"; do
        IFS='|' read -r label index modules <<< "$entry"
        what="'$label' from Ardour's $format preset box"
        if ! checks preset "$window" "$index" "$current"; then
            fail "$what: the preset menu did not open or close"
            continue
        fi
        if ! saves; then
            fail "$what: Ctrl+S did not save within 10 s afterwards (Ardour hung?)"
            checks grab "$out/ardour-preset-hang.png" || true
            return 1
        fi
        state=$(checks last-preset "$file" "Zorvath test")
        check test "$state" = "$label|0" -- "$what: Ctrl+S saves; the session names it as loaded last, unchanged since ($state)"
        current=$index
        # Ardour shrinks the VST3's window to a smaller editor, but keeps the
        # LV2's size: the picture then sits in its top-left corner and the
        # rest is the enclosure's colour.
        want=$(calc "int((222 + 78 * $modules) * $s)")
        if editor_drawn "$window" "$want" || { [ "$format" = LV2 ] && [ "$eh" -gt "$want" ] \
               && checks filled "$ex" $((ey + want + 2)) "$ew" $((eh - want - 2)); }; then
            face=$(checks colour $((ex + $(scaled 30 "$s"))) $((ey + $(scaled 70 "$s"))) "$(scaled 100 "$s")" "$(scaled 60 "$s")")
            check test "$face" != "$previous" -- "$what: the editor draws it, ${ew}x${eh} for $modules modules, slot 1 $previous -> $face"
            previous=$face
        else
            fail "$what: the editor's view is ${ew}x${eh}, not drawn for $modules modules"
        fi
    done
    checks grab "$out/ardour-preset-$format.png" $(window_geometry "$window") || true
}
# The place of each label in Ardour's preset list, which it sorts by name.
preset_index() { # preset_index LABEL LABEL...: the place of $1 among them all
    local want=$1
    printf '%s\n' "$@" | LC_ALL=C sort -u | grep -nxF -- "$want" | cut -d: -f1 | awk '{ print $1 - 1 }'
}
near() { awk -v a="$1" -v b="$2" -v t="$tolerance" 'BEGIN { x = a - b; exit !(x <= t && x >= -t) }'; }

#==============================================================================
start_ardour gui
plugin_window "Zorvath test" first
plugin_window "Zorvath two" second
opened="$(elapsed)"

# Both windows, each its own state: the size of its module count (4 and 6:
# 534 and 690 px tall), and its own slot 1 (Soft clip, Fold).
editor_drawn "$second" 690 || fail "the second window's editor (${ew}x${eh}) was never drawn at 690 px"
read -r sx sy sw sh <<< "$ex $ey $ew $eh"
editor_drawn "$first" 534 || give_up "the first window's editor (${ew}x${eh}) was never drawn at 534 px"
checks grab "$out/ardour-editor.png" $(window_geometry "$first") || true
checks grab "$out/ardour-two-windows.png" 960 0 960 800 || true
face1=$(checks colour $((ex + 30)) $((ey + 70)) 100 60)
face2=$(checks colour $((sx + 30)) $((sy + 70)) 100 60)
if [ "$face1" != "$face2" ] && [ "$sh" -eq 690 ]; then
    pass "two windows after $opened, each its own state: 'Zorvath test' ${ew}x${eh}, slot 1 ($face1); 'Zorvath two' ${sw}x${sh}, slot 1 ($face2); $out/ardour-two-windows.png"
else
    fail "two windows: 'Zorvath test' ${ew}x${eh}, slot 1 ($face1); 'Zorvath two' ${sw}x${sh}, slot 1 ($face2)"
fi
info "the editor's view as Ardour sized it: ${ew}x${eh} px (its own size at UI scale 1: 152x534)"

# Keys stay Ardour's.
xdotool windowraise "$first" windowfocus "$first" 2> /dev/null || true
sleep 0.3
check saves -- "Ctrl+S saves with the plug-in's window focused, the editor not clicked yet"
drag_knob
check saves -- "Ctrl+S saves after a knob drag, the pointer over the editor"
after=$(value "Module 1 Value")
check near "$after" "$(awk -v b="$before" -v d="$want_delta" 'BEGIN { print b + d }')" \
    -- "the drag: Module 1 Value $before -> $after in the saved session (+$want_delta wanted)"
# A click on an empty slot opens the type list; one on the word mark closes it.
xdotool mousemove $((ex + empty_slot[0])) $((ey + empty_slot[1])) click 1 sleep 0.5 \
        mousemove $((ex + wordmark[0])) $((ey + wordmark[1])) click 1 sleep 0.5
check saves -- "Ctrl+S saves after clicks in the editor, the pointer over it"
xdotool key space
sleep 1
xdotool key space
sleep 0.3
saves || true
playhead=$(checks playhead "$session")
check test "${playhead:-0}" -gt 0 -- "space starts the transport after the clicks: the playhead saved at $playhead"

# Closed as a window manager closes it, opened again from the mixer.
xdotool windowfocus "$main" 2> /dev/null || true
xdotool key --clearmodifiers alt+m
sleep 1.5
entry=$(checks entries | head -n 1 || true)
[ -n "$entry" ] || give_up "no plug-in entry in the mixer's strips"
read -r mx my <<< "$entry"
reopened=0
for round in $(seq 1 10); do
    "$closer" "Zorvath test: Zorvath" 10 > /dev/null || break
    for _ in $(seq 1 40); do viewable "$first" || break; sleep 0.1; done
    viewable "$first" && break
    xdotool mousemove "$mx" "$my" click --repeat 2 --delay 80 1
    for _ in $(seq 1 40); do viewable "$first" && break; sleep 0.1; done
    editor_drawn "$first" 534 || break
    reopened=$round
done
check test "$reopened" -eq 10 -- "the window closed and opened again $reopened times of 10, drawn each time"
before=$(value "Module 1 Value")
drag_knob
saves || true
after=$(value "Module 1 Value")
check near "$after" "$(awk -v b="$before" -v d="$want_delta" 'BEGIN { print b + d }')" \
    -- "after reopening, a drag still moves the knob: $before -> $after"

# Every scale of the menu, up and down again. At each: the editor's view is
# the scaled size (Ardour makes it as wide as its toolbar, at least), all of
# Ardour's window is on the screen, and the quality switch answers a click
# at its scaled place.
now=0 # the index of the scale in use
pick_scale() {
    local s=${scales[$now]} target=$1
    checks choose "$(calc "$ex + $(scaled ${wordmark[0]} "$s")")" "$(calc "$ey + $(scaled ${wordmark[1]} "$s")")" \
        "$scale_row" "$target" && editor_drawn "$first" "$(calc "int(534 * ${scales[$target]})")"
}
# A click that leaves the menu open is clicked again by the chooser itself.
# JUCE's menu follows the pointer by polling it, so on a busy machine a click
# can come before the highlight has moved onto the item: the menu then
# closes on another item, or on none, and a user chooses again. A second
# miss fails; the first is noted with a picture of the screen.
choose_scale() {
    local target=$1
    if ! pick_scale "$target"; then
        checks grab "$out/ardour-scale-missed.png" || true
        info "scale $(calc "${scales[$target]} * 100")%: the first choice did not take (the editor's view ${ew}x${eh}); chosen again ($out/ardour-scale-missed.png)"
        # The miss may have chosen another scale: the menu is where that one
        # puts it.
        local i
        for i in "${!scales[@]}"; do [ "$eh" -eq "$(calc "int(534 * ${scales[$i]})")" ] && now=$i; done
        pick_scale "$target" || return 1
    fi
    now=$target
}
for target in 1 2 3 4 3 2 1 0; do
    s=${scales[$target]}
    what="scale $(calc "$s * 100")%"
    if ! choose_scale "$target"; then
        fail "$what: the editor's view is ${ew}x${eh}, not $(calc "int(152 * $s)") x $(calc "int(534 * $s)")"
        continue
    fi
    read -r wx wy ww wh <<< "$(window_geometry "$first")"
    if [ "$ew" -ge "$(calc "int(152 * $s)")" ] && [ "$((ey + eh))" -le "$((wy + wh))" ] && [ "$((wy + wh))" -le 1200 ]; then
        pass "$what: the editor's view ${ew}x${eh}, Ardour's window ${ww}x${wh} at $wx,$wy holds it on the screen"
    else
        fail "$what: the editor's view ${ew}x${eh}, Ardour's window ${ww}x${wh} at $wx,$wy"
    fi
    if [ "$target" = 4 ]; then checks grab "$out/ardour-scale-largest.png" $(window_geometry "$first") || true; fi
    if [ "$target" = 0 ]; then checks grab "$out/ardour-scale-smallest.png" $(window_geometry "$first") || true; fi
    was=$(value "Quality")
    xdotool mousemove $((ex + $(scaled ${quality[0]} "$s"))) $((ey + $(scaled ${quality[1]} "$s"))) click 1
    sleep 0.5
    if ! saves; then
        fail "$what: Ctrl+S did not save after a click on the quality switch"
        continue
    fi
    check test "$(value "Quality")" != "$was" -- "$what: a click on the quality switch toggles it"
done
choose_scale 2 || fail "scale 150% not chosen"
"$closer" "Zorvath test: Zorvath" 10 > /dev/null || true
for _ in $(seq 1 40); do viewable "$first" || break; sleep 0.1; done
xdotool mousemove "$mx" "$my" click --repeat 2 --delay 80 1
if editor_drawn "$first" 801; then
    pass "scale 150% chosen, the window closed and opened again: the editor's view ${ew}x${eh}"
else
    fail "scale 150% chosen, the window closed and opened again: the editor's view ${ew}x${eh}, not 801 px tall"
fi
saves || true
quit_ardour

# The session reloaded: the window opens at the scale chosen last.
start_ardour reload
plugin_window "Zorvath test" first
if editor_drawn "$first" 801; then
    pass "the session reloaded: the editor opens at scale 150%, ${ew}x${eh}"
else
    fail "the session reloaded: the editor's view is ${ew}x${eh}, not 801 px tall (scale 150%)"
fi
# The VST3's preset box lists the factory presets (from their files) and
# the twenty programs. Fuzz has 4 modules, Wavefolder 2, a program of a
# fresh instance the default 4 (slot 1 empty).
format=VST3
if [ -n "$vst3_presets" ]; then
    names=() programs=()
    for f in "$vst3_presets"/*/*/*.vstpreset; do names+=("$(basename "$f" .vstpreset)"); done
    for n in $(seq 1 20); do programs+=("Program $n"); done
    all=("${names[@]}" "${programs[@]}")
    preset_box "$first" 1.5 "Fuzz|$(preset_index Fuzz "${all[@]}")|4" \
        "Wavefolder|$(preset_index Wavefolder "${all[@]}")|2" \
        "Program 2|$(preset_index "Program 2" "${all[@]}")|4" || true
fi
quit_ardour

# The LV2's preset box, in a session of its own: it lists the factory
# presets only.
if [ -n "$lv2_bundle" ]; then
    format=LV2
    lv2_session=$work/lv2-session
    "${env_args[@]}" timeout -k 10 120 ardour7-lua "$here/session.lua" mode=editor format=LV2 rate=48000 \
        dir="$lv2_session" name=zorvath > "$work/create-lv2.log" 2>&1 || true
    vst3_file=$file
    file=$lv2_session/zorvath.ardour
    if grep -q '^RESULT complete' "$work/create-lv2.log" && [ -s "$file" ] && checks windows "$file" 1400; then
        start_ardour lv2
        plugin_window "Zorvath test" lv2window LV2
        names=()
        for f in "$lv2_bundle"/presets/*.ttl; do
            names+=("$(sed -n 's/^[[:space:]]*rdfs:label[[:space:]]*"\(.*\)"[[:space:]]*[;.][[:space:]]*$/\1/p' "$f" | head -n 1)")
        done
        preset_box "$lv2window" 1.5 "Fuzz|$(preset_index Fuzz "${names[@]}")|4" \
            "Wavefolder|$(preset_index Wavefolder "${names[@]}")|2" || true
        quit_ardour
    else
        fail "LV2 preset box: ardour7-lua did not make the LV2 session: $(grep -E '^CHECK FAIL' "$work/create-lv2.log" | tr '\n' ' ')"
    fi
    file=$vst3_file
fi

# No OpenGL 3.2 to be had.
start_ardour no-opengl MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130
plugin_window "Zorvath test" first
message=0
for _ in $(seq 1 60); do
    geometry=$(editor_geometry "$first")
    [ -n "$geometry" ] && checks plain $geometry && { message=1; break; }
    kill -0 "$ardour_pid" 2> /dev/null || break
    sleep 0.25
done
checks grab "$out/ardour-no-opengl.png" $(window_geometry "$first") || true
check test "$message" = 1 -- "without OpenGL 3.2 the window shows the plain message; $out/ardour-no-opengl.png"
sleep 2
check kill -0 "$ardour_pid" -- "without OpenGL 3.2 Ardour runs on"
xdotool windowfocus "$first" 2> /dev/null || true
check saves -- "without OpenGL 3.2 Ctrl+S saves"
quit_ardour

if grep -q "JUCE Assertion failure" "$out"/ardour-*.log; then
    fail "JUCE assertion in Ardour's output:"
    grep -h "JUCE Assertion failure" "$out"/ardour-*.log | sort | uniq -c | head -n 10 | sed 's/^/        /'
else
    pass "no JUCE assertion in Ardour's output ($out/ardour-*.log)"
fi

echo "==== Zorvath's editor in Ardour ($(ardour7-lua --version 2> /dev/null | head -n 1 || echo Ardour 7)), $(elapsed)"
[ $failures -eq 0 ] && echo "every check passed" || echo "$failures check(s) FAILED"
[ $failures -eq 0 ]
