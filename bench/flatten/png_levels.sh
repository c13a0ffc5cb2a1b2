#!/usr/bin/env bash
# Bytes and time of each --png-compression setting, a baseline build of aseflatten against
# this one in one run (one core, pinned): the shared sample files, the first frames of the
# large generated file and a packed sheet of the 500 generated sprites. Checks on the way
# that default writes the same bytes, that fast is never larger and best always smaller than
# the baseline's, and that every setting decodes to the default's pixels.
#   bench/flatten/png_levels.sh BASELINE_ASEFLATTEN NEW_ASEFLATTEN
set -euo pipefail
base=$(realpath "$1"); new=$(realpath "$2")
build=$(cd "$(dirname "$new")/.." && pwd)
files=${FILES:-/tmp/aseflatten-bench-files}
samples=${SAMPLES:-/work/shared/testdata/editor-exports}
cpu=${CPUS:-2}
frames=${LARGE_FRAMES:-0-7}
out=$(mktemp -d /dev/shm/aseflatten-levels.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
[ -f "$files/large.aseprite" ] || "$build/bench/flatten_bench_files" "$files"
compare=$build/bench/png_filters

# set name, then the arguments after "-q --png-compression LEVEL", with OUT for the folder
run_set() {
    local set=$1; shift
    for level in default fast best; do
        for who in base new; do
            local tool=${!who} dir=$out/$set/$who-$level
            mkdir -p "$dir"
            local start=$(date +%s.%N)
            local args=("${@//OUT/$dir}")
            if [ "$set" = shared ]; then
                for f in "$samples"/*.aseprite; do
                    taskset -c "$cpu" "$tool" -q -j1 --png-compression "$level" "$f" -o "$dir/$(basename "$f" .aseprite)-{frame}.png"
                done
            else
                taskset -c "$cpu" "$tool" -q -j1 --png-compression "$level" "${args[@]}"
            fi
            local end=$(date +%s.%N)
            echo "$set $who $level $(echo "$end - $start" | bc) $(cat "$dir"/*.png | wc -c)" >>"$out/results.txt"
        done
    done
    local failed=0
    for f in "$out/$set/base-default"/*.png; do
        local n=$(basename "$f")
        cmp -s "$f" "$out/$set/new-default/$n" || { echo "  $set $n: default bytes differ"; failed=1; }
        "$compare" --same-pixels "$f" "$out/$set/new-fast/$n" "$f" "$out/$set/new-best/$n" || failed=1
        local bf=$(stat -c %s "$out/$set/base-fast/$n") nf=$(stat -c %s "$out/$set/new-fast/$n")
        local bb=$(stat -c %s "$out/$set/base-best/$n") nb=$(stat -c %s "$out/$set/new-best/$n")
        [ "$nf" -le "$bf" ] || echo "  $set $n: fast $nf bytes > baseline's $bf"
        [ "$nb" -lt "$bb" ] || echo "  $set $n: best $nb bytes >= baseline's $bb"
    done
    [ $failed = 0 ] && echo "  $set: default bytes identical, fast and best pixels identical"
}

run_set shared
run_set large "$files/large.aseprite" --frames "$frames" -o "OUT/f{frame}.png"
run_set sheet "$files"/sprites/*.aseprite --sheet-type packed --sheet OUT/sheet.png

python3 - "$out/results.txt" <<'PY'
import sys, collections
r = {}
for line in open(sys.argv[1]):
    s, who, level, t, b = line.split(); r[(s, who, level)] = (float(t), int(b))
print("%-7s %-8s %12s %12s %7s %9s %9s %7s" % ("set", "level", "base bytes", "new bytes", "ratio", "base s", "new s", "speed-up"))
for s in ("shared", "large", "sheet"):
    for level in ("default", "fast", "best"):
        (bt, bb), (nt, nb) = r[(s, "base", level)], r[(s, "new", level)]
        print("%-7s %-8s %12d %12d %7.3f %9.2f %9.2f %7.2fx" % (s, level, bb, nb, nb / bb, bt, nt, bt / nt))
PY
