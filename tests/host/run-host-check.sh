#!/usr/bin/env bash
# Runs the console host check. JUCE's own X11 embedding of a hosted editor (the host's side,
# not the plug-in's) can crash on a busy machine when a window event reaches an editor that
# is being taken down. A crash whose innermost frame lies in the host program rather than in
# the plug-in is tried once more; any other failure, or a second crash, fails the test.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
host_name=$(basename "$1")
for attempt in 1 2; do
    "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] && exit 0
    # The frame after the signal trampoline (the first libc frame) is where it crashed.
    crash_frame=$(sed -n '/^crashed:/,$p' "$log" | grep -A1 -m1 'libc\.so' | tail -n 1)
    if [ "$attempt" -eq 1 ] && [[ "$crash_frame" == *"$host_name("* ]]; then
        echo "host check: crashed inside the host program itself; trying once more"
        continue
    fi
    exit "$status"
done
