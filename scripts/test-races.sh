#!/usr/bin/env bash
# The race run: the host scenarios that repeat a case to catch a race by chance, with all their
# repetitions (the suite runs a share of them). Builds the Debug configuration as
# scripts/test.sh does and runs the ctest label "race" (a test per scenario and format); extra
# arguments go to ctest (for example -R VST3). Slow: about three minutes per test alone in
# Debug, longer on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
jobs=$(nproc)

cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug -j "$jobs" --target Veltmore_VST3 Veltmore_LV2 veltmore_host_check
scripts/with-display.sh ctest --test-dir build/debug --output-on-failure -j "$jobs" -L race "$@"
