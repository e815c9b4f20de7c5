#!/usr/bin/env bash
# Plants one fault at a time in a copy of the send path and runs its proof against it: the
# table (the SendModel cases, SendOrder and the receives beside the host's traffic) and the
# seeded search (SendModel's random sequences, the first N seeds). A proof that passes with a fault in place cannot find that
# fault; this shows which ones it finds.
#
#   scripts/plant-faults.sh [-q] [-n SEEDS] [-j JOBS] [-w HOSTSEEDS] [NAME ...]
#
#   -q        quick: each fault runs only the tests its file names in "caught-by:" lines
#             (below), built alone, at most two at once; a fault with none, or whose tests all
#             pass with it planted, falls back to the table (and the search only with -n)
#   -n SEEDS  seeds of the search per fault (default 60; PLANT_SEEDS)
#   -j JOBS   build jobs and search processes at once (default 3; PLANT_JOBS)
#   -w HOSTSEEDS  also build the VST3 and LV2 and run that many seeded host sequences through
#             each in the console host (host_seeded_sequences; slower: the bundles relink)
#   NAME      run only the faults whose file name contains NAME (e.g. 03 pedal)
#
# Each fault is a file in scripts/faults/ (see scripts/plant-fault.py for the format): the exact
# lines of today's code and the mistake put in their place. When the code moves, a fault whose
# lines no longer stand in it is reported as "not planted" and must be re-pointed (edit its
# find/replace text); nothing else needs changing.
#
# The tree is copied (tracked and untracked files, as they stand) to build/plant, built there
# in build/plant/build/debug (the same relative paths as build/debug, so ccache serves it), and
# first run unplanted: what fails there already is the baseline, and a fault is caught only by
# table tests that pass unplanted and by seeds that pass unplanted (or fail differently).
# The results table goes to stdout and build/plant/results.md; the logs to build/plant/logs.
# Exit status: 0 when every fault was planted and caught, 1 otherwise.
# Not part of ctest: with 15 faults and 60 seeds it takes about 20 minutes.
#
# A fault file may name the tests that catch it, a header line each:
#   caught-by: ui:FILTER [VAR=VALUE ...]     a gtest filter of veltmore_ui_tests (under a display;
#                                            a value with spaces in quotes)
#   caught-by: core:FILTER [VAR=VALUE ...]   the same of veltmore_core_tests (no display)
#   caught-by: host:SCENARIO VST3|LV2 [VAR=VALUE ...]   a console host scenario through that bundle
# (VAR=VALUE such as SEND_CASE=<part of a case's name>, which the send tables' cases honour).
# In quick mode each such test runs once unplanted and then with each fault that names it
# planted (a timeout each); the fault is caught by those that pass unplanted and fail planted.
set -uo pipefail
# The whole script is read before it runs (main at the end): a script edited while it runs
# would otherwise go on from the same offset in the new text.
main() {
local self
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/.."
root=$PWD

seeds=${PLANT_SEEDS:-60}
jobs=${PLANT_JOBS:-3}
host_seeds=0
quick=0
seeds_given=0
while getopts "qn:j:w:h" opt; do
    case $opt in
    q) quick=1 ;;
    n) seeds=$OPTARG; seeds_given=1 ;;
    j) jobs=$OPTARG ;;
    w) host_seeds=$OPTARG ;;
    *) sed -n '2,39p' "$self"; exit 64 ;;
    esac
done
shift $((OPTIND - 1))
# Quick mode's fallback runs the search only when asked for.
[ $quick -eq 1 ] && [ $seeds_given -eq 0 ] && seeds=0

table_filter=${PLANT_TABLE_FILTER:-'SendModel.TheThirteen*:SendModel.WithNothing*:SendModel.TheClock*:SendModel.TheSequences*:SendOrder.*:SendAttack.AReceive*:SessionState.ValuesCaught*:SessionState.AValueThatFound*:SessionState.AnArrangementAppliedAgain*:SessionState.AWaitingValueEqual*:SessionState.AnArrangementChosenAgain*:SessionState.AValueWaitingAsAnArrangement*:SessionState.AValueSetWhileAnArrangement*:SessionState.TheHostsValueSetRightAfterARestore*:SessionState.AValueADrainTook*:SendAttack.AProgramWaitingWhenThePortVanishes*:PortLifetimes.*:SendModel.WhatTheSearchSeldom*:InstrumentAnswers.*:SendModel.DataEntries*:HostParameters.RenamedRows*:ArrangementBurst.Sessions*:ArrangementBurst.TheEdits*:ArrangementBurst.TheSame*:ArrangementBurst.AChoiceOfTheArrangementInEffect*:ArrangementBurst.TheModeAndTheSetup*:HostParameters.RowsAVst3Host*:HostParameters.ASessionTheHostRestores*:HostParameters.ReportsAreGesturesOnly*:SendAttack.WhatWaitsForItsTime*:Thru.ControllerFilter*'}
search_test='SendModel.RandomSequencesEndOnWhatTheHostSaid'

work=$root/build/plant
tree=$work
build=$tree/build/debug
logs=$work/logs
mkdir -p "$work" "$logs"

faults=()
for f in scripts/faults/*.fault; do
    if [ $# -eq 0 ]; then
        faults+=("$f")
    else
        for name in "$@"; do
            case $(basename "$f") in *"$name"*) faults+=("$f"); break ;; esac
        done
    fi
done
[ ${#faults[@]} -gt 0 ] || { echo "no fault matches: $*" >&2; exit 64; }

# -- the copy ------------------------------------------------------------------------------
# Files keep their times (tar), so an unchanged file is not rebuilt; a planted or restored
# file is touched, so it is.
echo "copying the tree to $tree"
git ls-files -z -co --exclude-standard | grep -zv '^build/' | tar -c --null -T - -f - | tar -x -C "$tree" -f -
pristine=$work/pristine
rm -rf "$pristine"
mkdir -p "$pristine"
planted_files() { grep -h '^@@ file ' "$@" | sed 's/^@@ file //' | sort -u; }
while read -r file; do
    mkdir -p "$pristine/$(dirname "$file")"
    cp -p "$tree/$file" "$pristine/$file"
done < <(planted_files "${faults[@]}")

restore() {
    while read -r file; do
        cp "$pristine/$file" "$tree/$file"
        touch "$tree/$file"
    done < <(planted_files "${faults[@]}")
}

export CCACHE_BASEDIR="$tree" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >"$logs/configure.log" 2>&1 ||
        { echo "configure failed: $logs/configure.log" >&2; exit 1; }
fi
targets=(veltmore_ui_tests)
[ "$host_seeds" -gt 0 ] && targets+=(Veltmore_VST3 Veltmore_LV2 veltmore_host_check)
build_tests() { cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$1" 2>&1; }
tests=$build/tests/veltmore_ui_tests
host=$build/tests/host/veltmore_host_check_artefacts/Debug/veltmore_host_check

# -- one run of the proof --------------------------------------------------------------------
# Writes $1.table (a failing table test per line, or "crashed ...") and $1.search ("seed N:
# first difference" per failing seed, or "crashed in seeds a-b").
run_proof() {
    local out=$1
    # Search logs of an earlier run with more processes would be read with this run's.
    rm -f "$out".search.*.log
    timeout 600 scripts/with-display.sh "$tests" --gtest_filter="$table_filter" >"$out.table.log" 2>&1
    local rc=$?
    {
        grep -aE '^\[  FAILED  \] [A-Za-z0-9_]+\.[A-Za-z0-9_]+' "$out.table.log" | awk '{print $4}' | sort -u
        grep -aq 'JUCE Assertion failure' "$out.table.log" && echo "a JUCE assertion"
        grep -aq 'Leaked objects detected' "$out.table.log" && echo "leaked objects"
        if [ $rc -ne 0 ] && ! grep -aq '^\[  FAILED  \]' "$out.table.log"; then
            [ $rc -eq 124 ] && echo "hung (timeout)" || echo "crashed (exit $rc)"
        fi
    } >"$out.table"

    local per=$(((seeds + jobs - 1) / jobs)) first=1 pids=() chunk=0
    while [ $first -le "$seeds" ]; do
        local count=$((first + per - 1 <= seeds ? per : seeds - first + 1))
        (
            VELTMORE_SEND_SEEDS=$first-$((first + count - 1)) SEND_MODEL_LIST=1 SEND_MODEL_NO_SHRINK=1 \
                timeout $((120 + count * 10)) scripts/with-display.sh "$tests" --gtest_filter="$search_test" \
                >"$out.search.$chunk.log" 2>&1
            rc=$?
            if [ $rc -ne 0 ] && ! grep -aq '^\[  FAILED  \]' "$out.search.$chunk.log"; then
                last=$(grep -a '^seed [0-9]* fails' "$out.search.$chunk.log" | tail -1 | awk '{print $2}')
                [ $rc -eq 124 ] && what=hung || what="crashed (exit $rc)"
                echo "$what in seeds $first-$((first + count - 1)) (after seed ${last:-none} failed)" \
                    >"$out.search.$chunk.crash"
            fi
        ) &
        pids+=($!)
        first=$((first + count))
        chunk=$((chunk + 1))
    done
    wait "${pids[@]}"
    {
        cat "$out".search.*.log 2>/dev/null | grep -a '^seed [0-9]* fails' |
            sed -E 's/^seed ([0-9]+) fails \([0-9]+ differences\): /\1\t/' | sort -n
        cat "$out".search.*.crash 2>/dev/null
    } >"$out.search"
    rm -f "$out".search.*.crash

    # Through the wrappers: the seeded host sequences, each format (a line per failing seed).
    : >"$out.host"
    if [ "$host_seeds" -gt 0 ]; then
        local format bundle
        for format in VST3 LV2; do
            bundle=$(ls -d "$build/Veltmore_artefacts/Debug/$format/"*.* | head -1)
            VELTMORE_HOST_SEEDS=1-$host_seeds VELTMORE_HOST_EDITOR=open timeout 900 scripts/with-display.sh \
                "$host" --scenario host_seeded_sequences "$format" "$bundle" >"$out.host.$format.log" 2>&1
            rc=$?
            grep -a '^FAILED: seed' "$out.host.$format.log" | sed -E 's/^FAILED: //; s/ ends other than the host said:/:/' |
                cut -c1-160 >>"$out.host"
            if [ $rc -ne 0 ] && ! grep -aq '^FAILED: seed' "$out.host.$format.log"; then
                echo "$format: exit $rc ($(grep -a 'FAILED\|Assertion' "$out.host.$format.log" | head -1 | cut -c1-100))" >>"$out.host"
            fi
        done
    fi
}

# -- quick mode --------------------------------------------------------------------------------
# The "caught-by:" lines of a fault file, without the key, one a line.
catchers_of() { sed -n 's/^caught-by:[[:space:]]*\(\(ui\|core\|host\):.*\)$/\1/p' "$1" | sed 's/[[:space:]]*$//'; }
core_tests=$build/tests/veltmore_core_tests
# Waits for the catcher just started in the background (its pid in $1.pid, so that another
# catcher that has caught the fault can stop it) and sets rc. When it was stopped or timed out,
# says so and returns 0: that is its verdict, whatever its log holds.
ended_early() {
    echo $! >"$1.pid"
    wait $!
    rc=$?
    if [ -e "$1.stopped" ]; then
        echo "stopped (another catcher caught it first)"
    elif [ $rc -eq 124 ]; then
        echo "fail: hung (timeout)"
    else
        return 1
    fi
}
# One catcher run: writes $2.log and $2.verdict ("pass", or "fail: ..." with why).
run_catcher() {
    local spec=$1 out=$2 kind first second rest env_vars=() rc
    kind=${spec%%:*}
    read -r first second rest <<<"${spec#*:}"
    # VAR=VALUE words after the filter (or the scenario and format); a value may be quoted.
    [ "$kind" = host ] || rest="$second${rest:+ $rest}"
    [ -n "$rest" ] && mapfile -t env_vars < <(printf '%s' "$rest" | xargs -n1 printf '%s\n')
    case $kind in
    ui | core)
        if [ "$kind" = ui ]; then
            timeout 300 scripts/with-display.sh env "${env_vars[@]}" "$tests" --gtest_filter="$first" >"$out.log" 2>&1 &
        else
            timeout 300 env -u DISPLAY "${env_vars[@]}" "$core_tests" --gtest_filter="$first" >"$out.log" 2>&1 &
        fi
        if ended_early "$out"; then
            :
        elif grep -aqE '^\[  FAILED  \] [A-Za-z0-9_]+\.' "$out.log"; then
            echo "fail: $(grep -aE '^\[  FAILED  \] [A-Za-z0-9_]+\.' "$out.log" | awk '{print $4}' | sort -u | paste -sd, -)"
        elif grep -aq 'JUCE Assertion failure' "$out.log"; then
            echo "fail: a JUCE assertion"
        elif grep -aq 'Leaked objects detected' "$out.log"; then
            echo "fail: leaked objects"
        elif [ $rc -ne 0 ]; then
            echo "fail: crashed (exit $rc)"
        elif ! grep -aqE '^\[  PASSED  \] [1-9]' "$out.log"; then
            echo "no test matches"
        else
            echo pass
        fi
        ;;
    host)
        local format=$second bundle
        bundle=$(ls -d "$build/Veltmore_artefacts/Debug/$format/"*.* 2>/dev/null | head -1)
        if [ -z "$bundle" ]; then
            echo "no $format bundle" >"$out.verdict"
            return
        fi
        timeout 600 scripts/with-display.sh env "${env_vars[@]}" tests/host/run-host-check.sh "$host" \
            --scenario "$first" "$format" "$bundle" >"$out.log" 2>&1 &
        if ended_early "$out"; then
            :
        elif grep -aqE 'FAILED:|JUCE Assertion failure|Leaked objects detected' "$out.log"; then
            echo "fail: $(grep -aE 'FAILED:|JUCE Assertion failure|Leaked objects detected' "$out.log" | head -1 | cut -c1-120)"
        elif grep -aq 'unknown scenario\|Usage:' "$out.log"; then
            echo "no such scenario"
        elif [ $rc -ne 0 ]; then
            echo "fail: exit $rc"
        else
            echo pass
        fi
        ;;
    *) echo "no such kind: $kind" ;;
    esac >"$out.verdict"
}
# A file name for a catcher's logs.
catcher_key() { printf '%s' "$1" | tr -c 'A-Za-z0-9_.=-' '_' | cut -c1-150; }
# Runs the catchers given (one a line in $2) with the logs under $1-<key>, two at once. With a
# third argument (the baseline's prefix), the rest are stopped once one has caught the fault.
run_catchers() {
    local prefix=$1 list=$2 base=${3:-} spec
    local -a specs=()
    while IFS= read -r spec; do [ -n "$spec" ] && specs+=("$spec"); done <<<"$list"
    caught_yet() {
        local s v
        [ -n "$base" ] || return 1
        for s in "${specs[@]}"; do
            v="$prefix-$(catcher_key "$s").verdict"
            [ -s "$v" ] && [ "$(cut -d: -f1 "$v")" = fail ] &&
                [ "$(cat "$base-$(catcher_key "$s").verdict" 2>/dev/null)" = pass ] && return 0
        done
        return 1
    }
    stop_the_rest() {
        local s out
        for s in "${specs[@]}"; do
            out="$prefix-$(catcher_key "$s")"
            if [ ! -s "$out.verdict" ] && [ -s "$out.pid" ]; then
                touch "$out.stopped"
                kill "$(cat "$out.pid")" 2>/dev/null
            fi
        done
    }
    for spec in "${specs[@]}"; do
        caught_yet && break
        run_catcher "$spec" "$prefix-$(catcher_key "$spec")" &
        while [ "$(jobs -pr | wc -l)" -ge 2 ]; do wait -n; done
    done
    caught_yet && stop_the_rest
    while [ "$(jobs -pr | wc -l)" -gt 0 ]; do
        wait -n
        caught_yet && stop_the_rest
    done
    wait
}
# The targets the catchers given (one a line) need.
targets_for() {
    local list=$1
    printf '%s\n' "$list" | grep -q '^ui:' && echo veltmore_ui_tests
    printf '%s\n' "$list" | grep -q '^core:' && echo veltmore_core_tests
    printf '%s\n' "$list" | grep -q '^host:.* VST3' && echo Veltmore_VST3
    printf '%s\n' "$list" | grep -q '^host:.* LV2' && echo Veltmore_LV2
    printf '%s\n' "$list" | grep -q '^host:' && echo veltmore_host_check
    true
}
build_only() {
    local log=$1
    shift
    [ $# -gt 0 ] || return 0
    env -u DISPLAY cmake --build "$build" -j "$jobs" --target "$@" >"$log" 2>&1
}

quick_main() {
    local all fault name what spec verdict base caught fell table table_text caught_text how
    all=$(for fault in "${faults[@]}"; do catchers_of "$fault"; done | sort -u)
    local started=$SECONDS later=()
    rm -f "$logs"/baseline.catcher-*
    restore
    echo "building unplanted"
    # shellcheck disable=SC2046
    build_only "$logs/build-baseline.log" $(targets_for "$all") ||
        { echo "the unplanted tree does not build: $logs/build-baseline.log" >&2; exit 1; }
    echo "running every catcher unplanted ($(printf '%s\n' "$all" | grep -c .) of them)"
    run_catchers "$logs/baseline.catcher" "$all"
    while IFS= read -r spec; do
        [ -n "$spec" ] || continue
        verdict=$(cat "$logs/baseline.catcher-$(catcher_key "$spec").verdict")
        [ "$verdict" = pass ] || echo "  unplanted: $spec: $verdict (it catches nothing here)"
    done <<<"$all"
    local table_baseline=0
    # The table unplanted, the first time a fault falls back to it (the tree restored for it).
    table_baseline_once() {
        [ $table_baseline -eq 1 ] && return 0
        table_baseline=1
        restore
        echo "   (building and running the table unplanted first)"
        build_tests "$logs/build-baseline-table.log" || { echo "the unplanted tree does not build" >&2; exit 1; }
        run_proof "$logs/baseline" 2>/dev/null
    }

    results=$work/results.md
    {
        echo "| fault | caught by | how |"
        echo "|---|---|---|"
    } >"$results"
    missed=0
    for fault in "${faults[@]}"; do
        name=$(basename "$fault" .fault)
        what=$(python3 scripts/plant-fault.py --what "$fault")
        local mine
        mine=$(catchers_of "$fault")
        restore
        echo "== $name: $what"
        rm -f "$logs/$name".catcher-*
        if ! python3 scripts/plant-fault.py "$tree" "$fault" >"$logs/$name.plant.log" 2>&1; then
            cat "$logs/$name.plant.log"
            echo "| $name | not planted: $(head -1 "$logs/$name.plant.log") | - |" >>"$results"
            missed=$((missed + 1))
            continue
        fi
        while read -r file; do touch "$tree/$file"; done < <(planted_files "$fault")
        caught=""
        if [ -n "$mine" ]; then
            # shellcheck disable=SC2046
            if ! build_only "$logs/$name.build.log" $(targets_for "$mine"); then
                echo "| $name | does not build ($logs/$name.build.log) | - |" >>"$results"
                missed=$((missed + 1))
                continue
            fi
            run_catchers "$logs/$name.catcher" "$mine" "$logs/baseline.catcher"
            while IFS= read -r spec; do
                base=$(cat "$logs/baseline.catcher-$(catcher_key "$spec").verdict" 2>/dev/null)
                verdict=$(cat "$logs/$name.catcher-$(catcher_key "$spec").verdict" 2>/dev/null || echo "not run (another caught it first)")
                echo "   $spec: $verdict"
                if [ "$base" = pass ] && [ "${verdict%%:*}" = fail ]; then
                    caught+="${caught:+; }$spec"
                    case $verdict in
                    "fail: hung"* | "fail: crashed"* | "fail: a JUCE"* | "fail: leaked"*) caught+=" (${verdict#fail: })" ;;
                    esac
                fi
            done <<<"$mine"
        fi
        if [ -n "$caught" ]; then
            echo "| $name | $caught | its catchers |" >>"$results"
            echo "   caught: $caught"
            continue
        fi
        # No catcher named, or none caught it: the table, once every other fault has had its turn.
        later+=("$fault")
        echo "   left for the table, after the others"
    done
    # The faults no catcher caught: the table (and the search with -n), as the full run does.
    for fault in "${later[@]}"; do
        name=$(basename "$fault" .fault)
        mine=$(catchers_of "$fault")
        echo "== $name: the table"
        [ -n "$mine" ] && fell="its catchers pass planted; the table" || fell="no caught-by; the table"
        [ "$seeds" -gt 0 ] && fell+=" and the search (seeds 1-$seeds)"
        table_baseline_once
        restore
        python3 scripts/plant-fault.py "$tree" "$fault" >/dev/null 2>&1
        while read -r file; do touch "$tree/$file"; done < <(planted_files "$fault")
        if ! build_tests "$logs/$name.build.log"; then
            echo "| $name | does not build ($logs/$name.build.log) | - |" >>"$results"
            missed=$((missed + 1))
            continue
        fi
        run_proof "$logs/$name" 2>/dev/null
        table=$(comm -23 <(sort -u "$logs/$name.table") <(sort -u "$logs/baseline.table") | paste -sd, - | sed 's/,/, /g')
        caught_text=""
        [ -n "$table" ] && caught_text="ui:$table"
        if [ "$seeds" -gt 0 ]; then
            local search
            search=$(comm -23 <(sort -u "$logs/$name.search") <(sort -u "$logs/baseline.search") | sort -n)
            [ -n "$search" ] && caught_text+="${caught_text:+; }the search: $(printf '%s\n' "$search" | grep -c .) seeds, first $(printf '%s\n' "$search" | head -1 | cut -f1)"
        fi
        echo "   $fell: ${caught_text:-not caught}"
        echo "| $name | ${caught_text:-**not caught**} | $fell |" >>"$results"
        [ -n "$caught_text" ] || missed=$((missed + 1))
    done
    restore
    build_only "$logs/build-restored.log" veltmore_ui_tests >/dev/null 2>&1 || true

    echo
    cat "$results"
    echo
    echo "wall time: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
    if [ $missed -ne 0 ]; then
        echo "$missed of ${#faults[@]} faults not caught (or not planted)"
        exit 1
    fi
    echo "every fault caught"
}

if [ $quick -eq 1 ]; then
    quick_main
    return
fi

# -- the baseline ----------------------------------------------------------------------------
restore
echo "building unplanted"
build_tests "$logs/build-baseline.log" || { echo "the unplanted tree does not build: $logs/build-baseline.log" >&2; exit 1; }
echo "running the proof unplanted ($seeds seeds)"
run_proof "$logs/baseline"
if [ -s "$logs/baseline.table" ] || [ -s "$logs/baseline.search" ] || [ -s "$logs/baseline.host" ]; then
    echo "unplanted, these fail already (a fault is caught only by what passes here):"
    sed 's/^/  table: /' "$logs/baseline.table"
    sed 's/^/  search: seed /' "$logs/baseline.search"
    sed 's/^/  wrappers: /' "$logs/baseline.host"
fi

# -- each fault ------------------------------------------------------------------------------
results=$work/results.md
{
    if [ "$host_seeds" -gt 0 ]; then
        echo "| fault | caught by the table? | caught by the search (seeds 1-$seeds)? | through the wrappers (seeds 1-$host_seeds)? |"
        echo "|---|---|---|---|"
    else
        echo "| fault | caught by the table? | caught by the search (seeds 1-$seeds)? |"
        echo "|---|---|---|"
    fi
} >"$results"
missed=0
for fault in "${faults[@]}"; do
    name=$(basename "$fault" .fault)
    what=$(python3 scripts/plant-fault.py --what "$fault")
    restore
    echo "== $name: $what"
    if ! python3 scripts/plant-fault.py "$tree" "$fault" 2>"$logs/$name.plant.log"; then
        cat "$logs/$name.plant.log"
        echo "| $name: $what | not planted (re-point: $(head -1 "$logs/$name.plant.log")) | - |" >>"$results"
        missed=$((missed + 1))
        continue
    fi
    while read -r file; do touch "$tree/$file"; done < <(planted_files "$fault")
    if ! build_tests "$logs/$name.build.log"; then
        echo "| $name: $what | does not build ($logs/$name.build.log) | - |" >>"$results"
        missed=$((missed + 1))
        continue
    fi
    run_proof "$logs/$name"
    # What fails planted and not unplanted (for seeds: or fails with another first difference).
    table=$(comm -23 <(sort -u "$logs/$name.table") <(sort -u "$logs/baseline.table") | paste -sd, - | sed 's/,/, /g')
    search=$(comm -23 <(sort -u "$logs/$name.search") <(sort -u "$logs/baseline.search") | sort -n)
    search_count=$(printf '%s' "$search" | grep -c . || true)
    if [ -n "$search" ]; then
        first=$(printf '%s\n' "$search" | head -1)
        case $first in
        [0-9]*) search_text="yes: $search_count seeds, first $(printf '%s' "$first" | cut -f1) ($(printf '%s' "$first" | cut -f2 | cut -c1-120))" ;;
        *) search_text="yes: $first" ;;
        esac
    else
        search_text="no"
    fi
    table_text=${table:-no}
    [ -n "$table" ] && table_text="yes: $table"
    echo "   table: $table_text"
    echo "   search: $search_text"
    hosted=""
    if [ "$host_seeds" -gt 0 ]; then
        hosted=$(comm -23 <(sort -u "$logs/$name.host") <(sort -u "$logs/baseline.host"))
        host_text=no
        [ -n "$hosted" ] && host_text="yes: $(printf '%s\n' "$hosted" | grep -c .) runs, first $(printf '%s\n' "$hosted" | head -1)"
        echo "   wrappers: $host_text"
        echo "| $name: $what | $table_text | $search_text | $host_text |" >>"$results"
    else
        echo "| $name: $what | $table_text | $search_text |" >>"$results"
    fi
    if [ -z "$table" ] && [ -z "$search" ] && [ -z "$hosted" ]; then
        missed=$((missed + 1))
    fi
done
restore
build_tests "$logs/build-restored.log" >/dev/null 2>&1 || true

echo
cat "$results"
echo
if [ $missed -ne 0 ]; then
    echo "$missed of ${#faults[@]} faults not caught (or not planted)"
    exit 1
fi
echo "every fault caught"
}

main "$@"
