#!/usr/bin/env bash
# The Windows build (tools/build-windows.sh) checked under Wine:
#   1. our VST3 test host, built for Windows, loads the Windows Zorvath.vst3
#      and runs the same checks as on Linux (names, 21 parameters, 20
#      programs, state restored exactly, sound after a restore, stepped
#      types, latency kept when bypassed);
#   2. zorvath-render.exe renders a test file with every factory preset, and
#      each render is compared with the Linux zorvath-render's
#      (tests/hosts/compare_renders.py says what must agree and why);
#   3. the editor under a virtual display (Wine's OpenGL on Mesa's): the
#      Windows screenshot tool's frames of every named state equal the Linux
#      tool's pixel for pixel (OUT_DIR/windows-editor.png keeps one), and the
#      Standalone app starts and shows its window.
#
#   windows_check.sh WINDOWS_BUILD_DIR LINUX_RENDER LINUX_SCREENSHOTS OUT_DIR
#
# Exit code 77 (CTest's skip) when the cross compiler or Wine is missing.
set -uo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 WINDOWS_BUILD_DIR LINUX_RENDER LINUX_SCREENSHOTS OUT_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
windows=$1
linux_render=$(realpath -e "$2") || exit 1
linux_screenshots=$(realpath -e "$3") || exit 1
out=$4

wine=/usr/lib/wine/wine64
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [ ! -x "$wine" ]; then
    echo "skipped: the MinGW-w64 cross compiler or wine64 is not installed (tools/install-deps.sh installs them)"
    exit 77
fi
for f in Zorvath.vst3 Zorvath.exe zorvath-render.exe vst3host.exe zorvath-screenshots.exe; do
    if [ ! -e "$windows/$f" ]; then
        echo "no $f in $windows: run tools/build-windows.sh first" >&2
        exit 1
    fi
done
windows=$(realpath "$windows")
mkdir -p "$out"
out=$(realpath "$out")

work=$(mktemp -d)
cleanup() {
    "$root/tests/support/stop-display.sh" "$work/display"
    WINEPREFIX=$work/wine /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A Wine prefix of our own, without the Mono and Gecko installers it would
# otherwise offer; Wine's own chatter off.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$HOME"

# One virtual display for everything Wine shows.
"$root/tests/support/start-display.sh" "$work/display" || exit 1
export DISPLAY=":$(head -n 1 "$work/display/display")"

# A path as Wine's programs name it (Wine maps Z: to /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

failures=0
pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

started=$(date +%s)
"$wine" wineboot -i >/dev/null 2>&1
echo "Wine prefix ready in $(( $(date +%s) - started )) s"

# -- 1. the VST3 test host ----------------------------------------------------
cp -a "$windows/Zorvath.vst3" "$work/"
log=$out/vst3host.log
"$wine" "$windows/vst3host.exe" "$(winpath "$work/Zorvath.vst3")" \
    --gtest_filter=-Vst3Host.Editor* >"$log" 2>&1
status=$?
tr -d '\r' <"$log" | grep -E "^\[ *(OK|FAILED|PASSED|SKIPPED) *\]|Failure|note:" | sed 's/^/    /'
if [ $status -eq 0 ] && tr -d '\r' <"$log" | grep -q "\[  PASSED  \]" && ! grep -q "JUCE Assertion failure" "$log"; then
    pass "vst3host.exe under Wine: the Windows VST3's parameters, programs, state, sound and latency"
else
    fail "vst3host.exe under Wine (exit code $status, log $log)"
fi

# -- 2. renders against Linux's ------------------------------------------------
/usr/bin/python3 "$here/compare_renders.py" make-input "$work/input.wav"
names=()
for f in "$root"/presets/*.txt; do
    names+=("$(basename "$f" .txt)")
done
for name in "${names[@]}"; do
    "$linux_render" "$work/input.wav" "$work/linux-$name.wav" --preset "$name" >/dev/null 2>&1 ||
        { fail "Linux render of $name"; continue; }
    "$wine" "$windows/zorvath-render.exe" "$(winpath "$work/input.wav")" "$(winpath "$work/windows-$name.wav")" \
        --preset "$name" >"$work/render.log" 2>&1 ||
        { fail "zorvath-render.exe with preset $name: $(tr -d '\r' <"$work/render.log" | tail -n 3)"; continue; }
done
if /usr/bin/python3 "$here/compare_renders.py" compare "$work" "${names[@]}"; then
    pass "zorvath-render.exe renders every factory preset as Linux does, within the bound"
else
    fail "renders differ from Linux beyond the bound"
fi

# -- 3. the editor under Wine --------------------------------------------------
# The real editor, opened in a window by the Windows screenshot tool, every
# named state read back from its OpenGL context, against the Linux tool's
# frames of the same states: the same pixels.
mkdir -p "$work/frames-windows" "$work/frames-linux"
"$wine" "$windows/zorvath-screenshots.exe" "$(winpath "$work/frames-windows")" >"$out/screenshots.log" 2>&1
windows_status=$?
"$linux_screenshots" "$work/frames-linux" >>"$out/screenshots.log" 2>&1
linux_status=$?
"$linux_screenshots" --list | cut -f1 >"$work/states"
if [ $windows_status -eq 0 ] && [ $linux_status -eq 0 ] &&
    /usr/bin/python3 - "$work/frames-linux" "$work/frames-windows" "$work/states" <<'EOF'
import os, sys
from PIL import Image, ImageChops
linux, windows, states = sys.argv[1:4]
names = [line.strip() + ".png" for line in open(states) if line.strip()]
bad = 0
for name in names:
    paths = os.path.join(linux, name), os.path.join(windows, name)
    if not all(os.path.exists(p) for p in paths):
        print("    %-20s missing" % name)
        bad += 1
        continue
    a, b = (Image.open(p).convert("RGB") for p in paths)
    differ = a.size != b.size or ImageChops.difference(a, b).getbbox() is not None
    bad += differ
    print("    %-20s %s" % (name, "DIFFERENT" if differ else "same pixels"))
sys.exit(1 if bad or not names else 0)
EOF
then
    pass "the editor's frames under Wine equal Linux's, state by state"
else
    fail "the editor's frames under Wine differ from Linux's, or a screenshot tool failed (log $out/screenshots.log)"
fi
cp "$work/frames-windows/showcase.png" "$out/windows-editor.png" 2>/dev/null

# The Standalone app starts and shows its window. (What Wine puts on a
# virtual display stays black: Wine shows a child window's OpenGL drawing
# through X compositing, which Xvfb alone does not paint; the frames above
# are what the editor draws.)
"$wine" "$windows/Zorvath.exe" >"$out/standalone.log" 2>&1 &
app=$!
window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --name '^Zorvath$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
sleep 3
if [ -n "$window" ] && kill -0 "$app" 2>/dev/null; then
    pass "the Standalone starts under Wine and shows its window"
else
    fail "the Standalone's window did not appear under Wine (log $out/standalone.log)"
fi
kill "$app" 2>/dev/null
/usr/lib/wine/wineserver -k 2>/dev/null
if grep -q "JUCE Assertion failure" "$out/standalone.log" "$out/screenshots.log"; then
    fail "a JUCE assertion under Wine"
fi

echo "$(( $(date +%s) - started )) s"
[ $failures -eq 0 ]
