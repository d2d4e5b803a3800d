#!/usr/bin/env bash
# The Debian package as a user gets it: tools/package.sh builds it (and
# fails on lintian errors or unlisted warnings), then it is unpacked into a
# scratch root and what it installed is run from there: the VST3 and the LV2
# bundle in our own hosts, zorvath-render, and its fields and files checked
# against the project's version and the files hosts and desktops look for.
#
# Usage: package_check.sh REPO WORK VERSION VST3HOST LV2HOST
#   WORK: a folder of its own (the package's build tree goes there)
set -euo pipefail
repo=$1 work=$2 version=$3 vst3host=$4 lv2host=$5

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work"
rm -f "$work"/*.deb
"$repo/tools/package.sh" "$work/build" "$work" | tee "$work/package.log"
deb=$(tail -n 1 "$work/package.log")
[ -f "$deb" ] || fail "tools/package.sh did not name a package ($deb)"
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zorvath_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

# The fields: the project's version, dependencies found by dpkg-shlibdeps
# (libc at least) next to the X11 libraries JUCE opens by name.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorvath ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for dependency in libc6 libstdc++6 libx11-6; do
    [[ ", $depends," == *", $dependency "* || ", $depends," == *", $dependency,"* ]] \
        || fail "Depends lacks $dependency: $depends"
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

root="$work/root"
rm -rf "$root"
dpkg -x "$deb" "$root"

expected=(
    usr/lib/vst3/Zorvath.vst3/Contents/x86_64-linux/Zorvath.so
    usr/lib/lv2/Zorvath.lv2/manifest.ttl
    usr/lib/lv2/Zorvath.lv2/dsp.ttl
    usr/bin/zorvath
    usr/bin/zorvath-render
    usr/share/man/man1/zorvath.1.gz
    usr/share/man/man1/zorvath-render.1.gz
    usr/share/applications/zorvath.desktop
    usr/share/icons/hicolor/48x48/apps/zorvath.png
    usr/share/icons/hicolor/128x128/apps/zorvath.png
    usr/share/icons/hicolor/256x256/apps/zorvath.png
    usr/share/doc/zorvath/copyright
    usr/share/doc/zorvath/changelog.Debian.gz
)
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "the package lacks /$file"
done
[ -x "$root/usr/bin/zorvath" ] && [ -x "$root/usr/bin/zorvath-render" ] || fail "commands not executable"

# Every factory preset (presets/*.txt) in the source tree is in the package.
if [ -d "$repo/presets" ]; then
    while IFS= read -r -d '' preset; do
        name=${preset#"$repo/presets/"}
        cmp -s "$preset" "$root/usr/share/zorvath/presets/$name" || fail "preset $name missing or different"
    done < <(find "$repo/presets" -type f -name '*.txt' -print0)
fi

# The LV2 bundle is the one the build post-processed (its scale points at
# real values, which the lv2_validate test checks, and the factory presets in
# place of JUCE's "Program N" entries), not JUCE's raw output.
built_lv2="$work/build/Zorvath_artefacts/Release/LV2/Zorvath.lv2"
for ttl in "$built_lv2"/*.ttl "$built_lv2"/presets/*.ttl; do
    cmp -s "$ttl" "$root/usr/lib/lv2/Zorvath.lv2/${ttl#"$built_lv2"/}" \
        || fail "packaged ${ttl#"$built_lv2"/} differs from the built bundle's"
done
manifest="$root/usr/lib/lv2/Zorvath.lv2/manifest.ttl"
! grep -q '"Program [0-9]*"' "$manifest" || fail "manifest.ttl still lists JUCE's \"Program N\" presets"

# Each factory preset as an LV2 preset (listed in the manifest, its file in
# the bundle) and as a VST3 preset file where hosts look for them, named as
# the editor's menu names it ("ring-mod-bell.txt" is "Ring mod bell").
# The vendor folder is the maker's name, which the VST3 reports as its
# vendor and the package names as its maintainer.
vst3_presets="$root/usr/share/vst3/presets/$(field Maintainer | sed 's/ <.*//')/Zorvath"
count=0
while IFS= read -r -d '' preset; do
    key=$(basename "$preset" .txt) words=${key//-/ }
    name=${words^}
    grep -q "rdfs:label \"$name\" ;" "$manifest" && grep -q "rdfs:seeAlso <presets/$key.ttl>" "$manifest" \
        || fail "manifest.ttl does not list the LV2 preset \"$name\""
    [ -f "$root/usr/lib/lv2/Zorvath.lv2/presets/$key.ttl" ] || fail "the LV2 bundle lacks presets/$key.ttl"
    [ -f "$vst3_presets/$name.vstpreset" ] || fail "the package lacks $vst3_presets/$name.vstpreset"
    count=$((count + 1))
done < <(find "$repo/presets" -type f -name '*.txt' -print0)
[ "$(grep -c 'a pset:Preset' "$manifest")" -eq $count ] || fail "manifest.ttl lists other presets besides the $count factory presets"
[ "$(find "$vst3_presets" -name '*.vstpreset' | wc -l)" -eq $count ] || fail "$vst3_presets holds other files besides the $count presets"

# The changelog's newest entry is this version.
changelog="$work/changelog"
gzip -dc "$root/usr/share/doc/zorvath/changelog.Debian.gz" > "$changelog"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] \
    || fail "changelog.Debian.gz starts at $(dpkg-parsechangelog -l "$changelog" -S Version), not $version"

# The installed, stripped commands run. The renderer reports the version and
# folds a second of a 240 Hz square wave (16-bit stereo WAV at 48 kHz) into
# something that is not silence.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
[ "$("$root/usr/bin/zorvath-render" --version)" = "zorvath-render $version" ] \
    || fail "zorvath-render --version: $("$root/usr/bin/zorvath-render" --version)"
high=$(printf '\x40\x1f\x40\x1f%.0s' $(seq 100)) low=$(printf '\xc0\xe0\xc0\xe0%.0s' $(seq 100))
{
    printf 'RIFF\x24\xee\x02\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00'
    printf '\x00\xee\x02\x00\x04\x00\x10\x00data\x00\xee\x02\x00'
    for _ in $(seq 240); do printf "$high$low"; done
} > "$work/square.wav"
"$root/usr/bin/zorvath-render" "$work/square.wav" "$work/folded.wav" --set b0m0id=fold --set b0m0val=0.7 \
    || fail "zorvath-render could not render"
tail -c 40000 "$work/folded.wav" | od -An -v -tf4 | tr -s ' ' '\n' \
    | awk '$1 > 0.05 || $1 < -0.05 { loud = 1 } END { exit !loud }' || fail "zorvath-render wrote silence"

# The plug-ins from their installed places, in our own hosts: names,
# parameters, programs, state, sound and the installed VST3 presets (the
# editor needs a display and is covered by vst3_editor on the built bundle).
ZORVATH_VST3_PRESETS="$vst3_presets" "$vst3host" "$root/usr/lib/vst3/Zorvath.vst3" --gtest_filter=-Vst3Host.Editor* \
    || fail "vst3host"
"$lv2host" "$root/usr/lib/lv2/Zorvath.lv2" || fail "lv2host"
echo "package $(basename "$deb") checked"
