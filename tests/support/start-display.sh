#!/bin/sh
# Starts one virtual display (Xvfb, 1920 x 1080, kept alive between clients)
# for every editor test of a CTest run, and writes its number to DIR/display.
# Further arguments go to Xvfb (another screen size, an extension left out).
# stop-display.sh ends it.
#
# The number is 100 or above, never :0. A JUCE plug-in with no DISPLAY set
# connects to ":0.0" (its message thread opens the X display as it loads), so
# a virtual display at :0 would be joined by every headless host test of the
# same run, and when it ended those hosts would lose their X connection and
# be ended by Xlib. Xvfb's own -displayfd search starts at 0; ours starts
# higher and takes the next number when another server holds one.
dir="$1"
shift
mkdir -p "$dir"
rm -f "$dir/display" "$dir/pid"
n=100
while [ "$n" -lt 200 ]; do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
        n=$((n + 1))
        continue
    fi
    # -displayfd: Xvfb writes the number there once it accepts clients.
    Xvfb ":$n" -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
    pid=$!
    for i in $(seq 1 100); do
        if [ -s "$dir/display" ]; then
            echo "$pid" >"$dir/pid"
            exit 0
        fi
        kill -0 "$pid" 2>/dev/null || break # another server took :$n first
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    if ! grep -q "already running\|Server is already active" "$dir/xvfb.log"; then
        break
    fi
    n=$((n + 1))
done
echo "Xvfb did not start:" >&2
cat "$dir/xvfb.log" >&2
exit 1
