#!/bin/sh
# Runs a test program with a HOME of its own, so that settings-file and
# user-preset tests never touch the user's real ones, and, given --display=FILE, on the virtual
# display whose number FILE holds (started by start-display.sh) with Mesa's
# software OpenGL. Without that file (GoogleTest listing the cases while
# building) the program runs without a display.
#
# Usage: testenv.sh HOME [--display=FILE] PROGRAM [ARGUMENTS...]
#
# CTest runs a suite's cases side by side, each as the program with
# --gtest_filter=CASE: each case gets a HOME of its own below HOME, or one
# case's processors, saving the settings file as they go, write over the
# file another case is checking.
home="$1"
shift
for argument in "$@"; do
    case "$argument" in
        --gtest_filter=*)
            home="$home/$(printf '%s' "${argument#--gtest_filter=}" | tr -c 'A-Za-z0-9._-' '_')"
            ;;
    esac
done
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME
case "$1" in
    --display=*)
        file="${1#--display=}"
        shift
        LIBGL_ALWAYS_SOFTWARE=1
        export LIBGL_ALWAYS_SOFTWARE
        if [ -s "$file" ]; then
            DISPLAY=":$(cat "$file")"
            export DISPLAY
        fi
        ;;
esac
exec "$@"
