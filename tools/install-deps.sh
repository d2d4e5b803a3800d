#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Safe to run repeatedly: it only calls apt-get when something is missing
# (tools/ensure-packages.sh).
set -euo pipefail

packages=(
    # toolchain and build
    cmake g++ make pkg-config ccache
    # applies our fixes to JUCE's wrappers and Linux window (cmake/juce-patches)
    patch
    # one source format, checked by a test (tools/format.sh)
    clang-format
    # JUCE from Debian (modules, CMake config and juceaide)
    juce-modules-source juce-tools
    # codecs JUCE's audio formats link against (Debian unbundles them)
    libflac-dev libvorbis-dev libogg-dev
    # vectorised double-precision maths for the engine; BS.1770 loudness
    # for the level matching
    libsleef-dev libebur128-dev
    # tests and benchmarks; Calf Saturator (LV2), the plug-in the engine's
    # cost is measured beside (bench/bench_sidebyside.cpp)
    libgtest-dev libbenchmark-dev calf-plugins
    # editor and standalone tests run under a virtual display; xdotool
    # drives a window there with the X server's own pointer and keyboard
    xvfb xauth xdotool
    # the editor inside a real LV2 host: jalv.gtk3 on a JACK server (dummy
    # backend); xwininfo finds the embedded window, Pillow reads the screen
    jalv jackd2 x11-utils python3-pil
    # the user's guide's pictures, drawn from the engine's measurements
    # (tools/guide/plot.py)
    python3-matplotlib
    # LV2 bundle validation, and lilv for our own LV2 host
    lv2-dev sordi liblilv-dev
    # a real DAW for the host tests: Ardour 7 and its headless Lua
    # interpreter load the VST3 and LV2 bundles (tests/hosts/ardour); gdb
    # tells its own crashes from crashes inside the plug-in
    ardour gdb
    # Audacity (LV2 through lilv and suil), driven through its scripting
    # module for tests/hosts/audacity
    audacity
    # Qtractor (LV2), driven from a session file under the virtual display
    # for tests/hosts/qtractor
    qtractor
    # a comma-decimal locale, to test that saved numbers read back under it
    locales
    # fuzz targets: clang with its sanitizer and libFuzzer runtimes, and
    # llvm-symbolizer for readable crash stacks
    clang libclang-rt-14-dev llvm
    # the Windows cross-build (tools/build-windows.sh) and its checks under
    # Wine: MinGW-w64 with POSIX threads, zlib for it, GoogleTest's sources
    # for the Windows test host
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev googletest wine64
    # the Debian package (tools/package.sh): dpkg-shlibdeps computes its
    # dependencies, lintian checks it, man-db lets lintian check the man pages
    dpkg-dev lintian man-db
)

"$(dirname "$0")/ensure-packages.sh" "${packages[@]}"

# The German locale for the number-reading tests (decimal comma).
if [ "$(id -u)" -eq 0 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "could not build the de_DE.UTF-8 locale" >&2
fi
