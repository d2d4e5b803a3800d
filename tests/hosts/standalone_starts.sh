#!/usr/bin/env bash
# Starts the Standalone app under a virtual display, lets it settle, closes
# its window as a window manager would and expects a clean exit.
set -euo pipefail
app="$1"
closer="$2"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    "$2" --intern
    "$1" & pid=$!
    sleep 3
    if ! kill -0 $pid 2>/dev/null; then
        wait $pid; echo "the app exited early with $?" >&2; exit 1
    fi
    "$2" Zorvath 30
    for i in $(seq 1 100); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 $pid 2>/dev/null; then
        echo "the app did not quit after its window was closed" >&2
        kill -9 $pid; exit 1
    fi
    wait $pid
' _ "$app" "$closer"
echo "standalone started and quit cleanly"
