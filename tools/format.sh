#!/usr/bin/env bash
# Formats every C++ source of the project with .clang-format, or with
# --check only reports (and fails on) what is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' '*.inc' | grep -vE '^(resources|docs)/')
if [ "${1:-}" = "--check" ]; then
    exec clang-format --dry-run --Werror $files
fi
clang-format -i $files
