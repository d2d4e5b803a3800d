#!/usr/bin/env bash
# Builds a Release and makes the Debian package zorvath_<version>_<arch>.deb
# with CPack (cmake/packaging.cmake has the install rules and the package's
# fields), then checks it with lintian.
#
#   ./tools/package.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR defaults to $ZORVATH_PACKAGE_BUILD_DIR or build-package, OUT_DIR
# (where the .deb is put) to the folder this is run from. ZORVATH_JOBS sets
# the parallel build jobs (default: every core). The last line printed is the
# path of the .deb.
#
# lintian must report no error, and no warning that is not listed here with
# the reason it stays:
#
#   wrong-name-for-changelog-of-native-package
#       The version (1.0.0) has no Debian revision, so lintian takes the
#       package for a native one, whose changelog Debian policy names
#       changelog.gz. We keep Debian's usual name for the packaging's own
#       changelog, changelog.Debian.gz, as for any package of software we
#       also ship by other means.
#
# Informational findings that stay:
#
#   hardening-no-fortify-functions
#       _FORTIFY_SOURCE is a compile flag; the package is compiled as the
#       tested builds are (see the linker flags below).
#
# Tags overridden in the package itself, each with its reason, are in
# packaging/lintian-overrides.
set -euo pipefail

here=$(pwd)
absolute() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$here/$1" ;; esac; }
build=$(absolute "${1:-${ZORVATH_PACKAGE_BUILD_DIR:-build-package}}")
out=$(absolute "${2:-.}")
jobs=${ZORVATH_JOBS:-$(nproc)}
allowed_warnings=(wrong-name-for-changelog-of-native-package)

cd "$(dirname "$0")/.."
./tools/install-deps.sh

# Let ccache share results with the other build trees and checkouts.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1

# A build folder used for something else before gets its sanitizer and test
# options turned off here: the package holds a plain Release. The binaries
# are linked as Debian's own packages are (dpkg-buildflags with all
# hardening: read-only relocations, bound at load). The compile flags stay
# those of the test builds, so that ccache shares their objects and the
# package holds the code the tests ran.
ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVATH_BUILD_TESTS=OFF -DZORVATH_BUILD_BENCH=OFF \
      -DZORVATH_TSAN=OFF -DZORVATH_FUZZ=OFF \
      -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_SHARED_LINKER_FLAGS="$ldflags"
cmake --build "$build" --target Zorvath_VST3 Zorvath_LV2 Zorvath_Standalone zorvath-render zorvath_vst3presets -j"$jobs"

packages="$build/packages"
rm -rf "$packages"
cpack --config "$build/CPackConfig.cmake" -B "$packages"
debs=("$packages"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "expected one .deb in $packages, found: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}

# Every finding, the informational ones too, none hidden behind another.
lintian_status=0
report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1) || lintian_status=$?
if [ -n "$report" ]; then
    printf '%s\n' "$report"
fi
status=0
# Exit status 2: errors (lintian's default --fail-on); 1: lintian failed.
if [ $lintian_status -ne 0 ] || printf '%s\n' "$report" | grep -q '^E: '; then
    echo "lintian reports errors (exit status $lintian_status)" >&2
    status=1
fi
while read -r tag; do
    if [[ ! " ${allowed_warnings[*]} " == *" $tag "* ]]; then
        echo "lintian warning not listed in tools/package.sh: $tag" >&2
        status=1
    fi
done < <(printf '%s\n' "$report" | sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' | sort -u)
[ $status -eq 0 ] || exit $status

mkdir -p "$out"
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
