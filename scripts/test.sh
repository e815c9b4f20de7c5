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
scripts/with-display.sh ctest --test-dir build/debug --output-on-failure -j "$jobs" -LE race

# The fuzz targets (libFuzzer with ASan and UBSan, clang): the bank parser and object walkers,
# everything the instrument can send (also as raw bytes through the hosted device seam), the
# library, bank and program file readers, and the transfer's reply parsing with a transfer
# running, and the send path against a model of the instrument (random host actions on the real
# plug-in). Each runs for a short, bounded time.
# Beside them, the MIDI-out sender destroyed under load many times, and the plug-in removed
# twenty times during a flood from the instrument (every kind of message, or system-exclusive
# messages longer than it assembles) with its editor opening and closing, on the message thread
# or a thread of the host's, under the same sanitizers.
# VELTMORE_SKIP_FUZZ=1 leaves them out.
if [ "${VELTMORE_SKIP_FUZZ:-0}" != "1" ]; then
    sanitize="-fsanitize=address,undefined,fuzzer-no-link"
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELTMORE_FUZZ=ON -DVELTMORE_BUILD_TESTS=OFF -DVELTMORE_FUZZ_SECONDS="${VELTMORE_FUZZ_SECONDS:-30}" \
        -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize"
    cmake --build build/fuzz -j "$jobs" --target veltmore_fuzz_objects veltmore_fuzz_incoming veltmore_fuzz_library \
        veltmore_fuzz_transfer veltmore_fuzz_send veltmore_fuzz_seam veltmore_asan_sender_stop \
        veltmore_asan_removal_under_flood
    ctest --test-dir build/fuzz -R "fuzz_|asan_" --output-on-failure -j "$jobs"
fi

# The thread-sanitizer stress programs (clang, a build folder of their own): the MIDI output
# reopened every 150 ms while four threads send through it; two and three instances on one
# output sending from their audio and host threads while one is removed and one restores
# sessions, or another is added; and two instances removed round after round, on the host's
# thread or the message thread, under a flood from the instrument while one restores sessions
# from a worker thread. A few seconds each.
# VELTMORE_SKIP_TSAN=1 leaves them out.
if [ "${VELTMORE_SKIP_TSAN:-0}" != "1" ]; then
    CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELTMORE_TSAN=ON -DVELTMORE_BUILD_TESTS=OFF -DVELTMORE_TSAN_SECONDS="${VELTMORE_TSAN_SECONDS:-3}" \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread"
    cmake --build build/tsan -j "$jobs" --target veltmore_tsan_output_reopen veltmore_tsan_shared_output \
        veltmore_tsan_instances veltmore_tsan_removals_under_flood
    ctest --test-dir build/tsan -R "tsan_" --output-on-failure
fi
