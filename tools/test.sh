#!/usr/bin/env bash
# Builds everything and runs every test through CTest, including the stress
# test from a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

jobs="$(nproc)"

# The ThreadSanitizer build only needs the stress test.
tsan=${ZORVATH_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVATH_TSAN=ON -DZORVATH_BUILD_TESTS=ON
cmake --build "$tsan" --target test_stress -j"$jobs"

build=${ZORVATH_TEST_BUILD_DIR:-build-tests}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVATH_BUILD_TESTS=ON \
      -DZORVATH_TSAN_STRESS="$(pwd)/$tsan/tests/test_stress"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
