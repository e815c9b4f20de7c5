#!/usr/bin/env bash
# Builds the Release plug-in, installs the VST3 and LV2 into the user's plug-in folders and
# the Standalone into ~/.local/bin, then starts the Standalone. Without a display it starts
# it under Xvfb, saves a screenshot to build/standalone.png and stops it again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh x11-apps netpbm

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTMORE_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target Veltmore_VST3 Veltmore_LV2 Veltmore_Standalone

artefacts=build/release/Veltmore_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Veltmore VST.vst3" "$HOME/.lv2/Veltmore VST.lv2"
cp -r "$artefacts/VST3/Veltmore VST.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Veltmore VST.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/Veltmore VST" "$HOME/.local/bin/veltmore-t4816"
echo "Installed: $HOME/.vst3/Veltmore VST.vst3, $HOME/.lv2/Veltmore VST.lv2, $HOME/.local/bin/veltmore-t4816"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$HOME/.local/bin/veltmore-t4816"
fi

echo "No display: starting the Standalone under Xvfb for a screenshot."
shot="$PWD/build/standalone.png"
scripts/with-display.sh bash -c '
    "$1" & app=$!
    sleep 6
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$2"
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
' _ "$HOME/.local/bin/veltmore-t4816" "$shot"
echo "Screenshot saved to $shot"
