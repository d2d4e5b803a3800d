#!/bin/sh
# Ends the virtual display start-display.sh started.
dir="$1"
[ -s "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null
rm -f "$dir/display" "$dir/pid"
exit 0
