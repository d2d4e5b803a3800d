#!/usr/bin/env bash
# Regenerates the user's guide's pictures (docs/guide/*.png): builds
# zorvath-guide, measures every module type on the engine with it and draws
# the measurements with plot.py (Debian's python3-matplotlib, from
# tools/install-deps.sh).
#
# Usage: tools/guide/make-pictures.sh [BUILD_DIR]
#   BUILD_DIR defaults to build/ in the checkout; it is configured first if
#   it holds no build yet. JOBS (default 2) sets the build's parallelism.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
jobs="${JOBS:-2}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target zorvath-guide -j"$jobs"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tools/guide/zorvath-guide" "$work/guide.json"
mkdir -p "$root/docs/guide"
/usr/bin/python3 "$root/tools/guide/plot.py" "$work/guide.json" "$root/docs/guide"
