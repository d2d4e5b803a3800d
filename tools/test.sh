#!/usr/bin/env bash
# Builds everything and runs every test through CTest, including the stress
# test from a ThreadSanitizer build and timed runs of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

jobs="$(nproc)"

# Let ccache share results between checkouts in different folders, debug
# builds included (the sanitizer builds carry debug information).
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1

# The ThreadSanitizer build only needs the stress test and the renderer's
# batch suite (parallel jobs).
tsan=${ZORVATH_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVATH_TSAN=ON -DZORVATH_BUILD_TESTS=ON
cmake --build "$tsan" --target test_stress test_render_batch -j"$jobs"

# The fuzz build: clang with libFuzzer, AddressSanitizer and UBSan, and only
# the fuzz targets. Their timed runs are entries of the main CTest.
fuzz=${ZORVATH_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVATH_FUZZ=ON \
      -DZORVATH_BUILD_TESTS=OFF
cmake --build "$fuzz" --target fuzz_state fuzz_preset fuzz_host -j"$jobs"

# The Windows build, cross-compiled with MinGW-w64; its checks under Wine are
# an entry of the main CTest.
windows=${ZORVATH_WINDOWS_BUILD_DIR:-build-windows}
ZORVATH_WINDOWS_BUILD_DIR="$windows" ./tools/build-windows.sh

build=${ZORVATH_TEST_BUILD_DIR:-build-tests}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVATH_BUILD_TESTS=ON \
      -DZORVATH_WINDOWS_BUILD="$(realpath "$windows")" \
      -DZORVATH_TSAN_STRESS="$(pwd)/$tsan/tests/plugin/test_stress" \
      -DZORVATH_TSAN_RENDER="$(pwd)/$tsan/tests/plugin/test_render_batch" \
      -DZORVATH_FUZZ_STATE="$(pwd)/$fuzz/tests/fuzz/fuzz_state" \
      -DZORVATH_FUZZ_PRESET="$(pwd)/$fuzz/tests/fuzz/fuzz_preset" \
      -DZORVATH_FUZZ_HOST="$(pwd)/$fuzz/tests/fuzz/fuzz_host"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
