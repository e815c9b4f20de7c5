#!/usr/bin/env bash
# Makes and destroys the plug-in <cycles> times in the console host, in <processes> host
# processes at once that share one home (one data folder), as when several host programs or
# a host and its scanner run side by side. Fails when any of them fails or crashes.
# Usage: run-host-cycles.sh <host> <VST3|LV2> <bundle> <cycles> <processes>
set -uo pipefail
host=$1 format=$2 bundle=$3 cycles=$4 processes=$5
home=$(mktemp -d)
logs=$(mktemp -d)
trap 'rm -rf "$home" "$logs"' EXIT
pids=()
for ((i = 0; i < processes; ++i)); do
    "$host" "$format" "$bundle" 1 cycles "$cycles" "$home" >"$logs/$i.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        status=1
        echo "host process $i failed:"
    fi
    grep -v "JUCE Assertion failure in juce_VST3PluginFormat.cpp" "$logs/$i.log"
done
exit $status
