#!/usr/bin/env bash
# Builds the Debug configuration (JUCE assertions on) and runs every test: the unit tests,
# the console host that loads the built VST3 and LV2, and a short benchmark smoke run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
jobs=$(nproc)

cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug -j "$jobs"

# GUI tests and the plug-in host need a display: a private Xvfb when there is none.
scripts/with-display.sh ctest --test-dir build/debug --output-on-failure -j "$jobs"
