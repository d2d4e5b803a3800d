#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 into ~/.vst3 (its factory presets
# into ~/.vst3/presets) and the LV2 bundle, which carries its presets, into
# ~/.lv2, then starts the Standalone app (when there is a display).
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh

build=${ZORVATH_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZORVATH_BUILD_TESTS=OFF
cmake --build "$build" --target Zorvath_All zorvath-render zorvath_vst3presets -j"$(nproc)"

artefacts="$build/Zorvath_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Zorvath.vst3" "$HOME/.lv2/Zorvath.lv2"
cp -r "$artefacts/VST3/Zorvath.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Zorvath.lv2" "$HOME/.lv2/"
# The VST3 presets folder is laid out as hosts look for it (VENDOR/PLUGIN);
# only this plug-in's folder is replaced.
for plugin in "$build"/presets/vst3/*/*/; do
    target="$HOME/.vst3/presets/${plugin#"$build"/presets/vst3/}"
    rm -rf "$target" && mkdir -p "$target" && cp -r "$plugin." "$target"
done
mkdir -p "$HOME/.local/bin"
cp "$build/tools/render/zorvath-render" "$HOME/.local/bin/"
echo "Installed $HOME/.vst3/Zorvath.vst3 with its presets in $HOME/.vst3/presets, $HOME/.lv2/Zorvath.lv2 and $HOME/.local/bin/zorvath-render"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY is not set): not starting the Standalone app."
    echo "Start it later with: $artefacts/Standalone/Zorvath"
    exit 0
fi
exec "$artefacts/Standalone/Zorvath"
