#!/bin/sh
# Starts one virtual display (Xvfb, 1920 x 1080, kept alive between clients)
# for every editor test of a CTest run, and writes its number to DIR/display.
# Further arguments go to Xvfb (another screen size, an extension left out).
# stop-display.sh ends it.
dir="$1"
shift
mkdir -p "$dir"
rm -f "$dir/display" "$dir/pid"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
echo $! >"$dir/pid"
for i in $(seq 1 100); do
    [ -s "$dir/display" ] && exit 0
    sleep 0.1
done
echo "Xvfb did not start:" >&2
cat "$dir/xvfb.log" >&2
exit 1
