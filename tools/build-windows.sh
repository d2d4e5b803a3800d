#!/usr/bin/env bash
# Cross-builds Zorvath for 64-bit Windows on Debian with MinGW-w64 and leaves
# in build-windows/ (or $ZORVATH_WINDOWS_BUILD_DIR):
#   Zorvath.vst3/         the VST3 bundle (Contents/x86_64-win/Zorvath.vst3)
#   Zorvath.exe           the Standalone app
#   zorvath-render.exe    the command-line renderer
#   vst3host.exe          our VST3 test host, for the checks under Wine
#   zorvath-screenshots.exe  the editor's frames read back from OpenGL
#
# Debian's JUCE has its bundled image codecs removed and Debian ships no
# MinGW builds of libpng, libjpeg or libebur128, so they are cross-built here
# from their Debian source packages (a deb-src entry for bookworm main is added when
# none is there). zlib comes from libz-mingw-w64-dev. FLAC and Ogg Vorbis are
# not built for Windows: the renderer reads and writes WAV and AIFF there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(
    cmake make ccache pkg-config
    # the cross compilers, POSIX thread model (std::mutex, std::thread)
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    # JUCE's modules and juceaide (which runs on this machine)
    juce-modules-source juce-tools
    # GoogleTest's sources, compiled for Windows with the test host
    googletest
    # apt-get source unpacks the codec sources
    dpkg-dev
)
./tools/ensure-packages.sh "${packages[@]}"

build=${ZORVATH_WINDOWS_BUILD_DIR:-$root/build-windows}
mkdir -p "$build"
build=$(realpath "$build")
toolchain=$root/cmake/mingw-w64-x86_64.cmake
deps=$build/deps
jobs=$(nproc)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# -- libpng and libjpeg-turbo for MinGW, once ---------------------------------
# A stamp written last: a run stopped half-way builds them again.
if [ ! -f "$deps/done" ]; then
    sources=$build/sources
    mkdir -p "$sources"
    if ! grep -rqsE '^[[:space:]]*deb-src|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        [ "$(id -u)" -eq 0 ] || { echo "apt-get source needs a deb-src entry (run as root to add one)" >&2; exit 1; }
        cat > /etc/apt/sources.list.d/zorvath-deb-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get update -qq
    fi
    (cd "$sources" && { ls -d libpng1.6-*/ >/dev/null 2>&1 || apt-get source -q libpng1.6; } \
                   && { ls -d libjpeg-turbo-*/ >/dev/null 2>&1 || apt-get source -q libjpeg-turbo; })
    png=$(ls -d "$sources"/libpng1.6-*/ | head -n 1)
    jpeg=$(ls -d "$sources"/libjpeg-turbo-*/ | head -n 1)

    cmake -S "$png" -B "$build/libpng" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$deps" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
          -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
    cmake --build "$build/libpng" -j"$jobs" --target install
    # Without SIMD: its assembly needs nasm, and the editor decodes a few
    # small images once.
    cmake -S "$jpeg" -B "$build/libjpeg" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
          -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=ON
    cmake --build "$build/libjpeg" -j"$jobs" --target install
    [ -f "$deps/lib/libjpeg.a" ] || cp "$build/libjpeg/libjpeg.a" "$deps/lib/"
    # JUCE's JPEG loader asks for libjpeg's internal declarations too, and
    # includes jpeglib.h inside a namespace of its own after windows.h: the
    # header must declare `boolean` there as well (the same unsigned char
    # windows.h declares, so the library's layout is unchanged).
    cp "$jpeg/jpegint.h" "$deps/include/"
    sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* also inside JUCE'"'"'s namespace, after windows.h */|' "$deps/include/jconfig.h"
    touch "$deps/done"
fi

# -- libebur128 for MinGW (the level matching's loudness), once -------------
# Its own stamp, so that a build that has the codecs already adds only this.
if [ ! -f "$deps/ebur128-done" ]; then
    sources=$build/sources
    mkdir -p "$sources"
    (cd "$sources" && { ls -d libebur128-*/ >/dev/null 2>&1 || apt-get source -q libebur128; })
    ebur=$(ls -d "$sources"/libebur128-*/ | head -n 1)
    cmake -S "$ebur" -B "$build/libebur128" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DENABLE_TESTS=OFF
    cmake --build "$build/libebur128" -j"$jobs" --target install
    touch "$deps/ebur128-done"
fi

# -- Zorvath -----------------------------------------------------------------
cmake -S "$root" -B "$build/zorvath" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DZORVATH_WINDOWS_PREFIX="$deps" -DZORVATH_BUILD_TESTS=OFF \
      -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 /JUCEConfig.cmake)")"
cmake --build "$build/zorvath" -j"$jobs" --target Zorvath_VST3 Zorvath_Standalone zorvath-render vst3host zorvath-screenshots

artefacts=$build/zorvath/Zorvath_artefacts/Release
rm -rf "$build/Zorvath.vst3"
cp -a "$artefacts/VST3/Zorvath.vst3" "$build/"
cp "$artefacts/Standalone/Zorvath.exe" "$build/"
cp "$build/zorvath/tools/render/zorvath-render.exe" "$build/"
cp "$build/zorvath/tests/windows/vst3host.exe" "$build/"
cp "$build/zorvath/tools/screenshots/zorvath-screenshots.exe" "$build/"
echo "Windows build in $build: Zorvath.vst3, Zorvath.exe, zorvath-render.exe, vst3host.exe, zorvath-screenshots.exe"
