#!/usr/bin/env bash
# aseflatten against a baseline build of it, in one run, pinned: start-up, the large file
# with and without no-op arguments (time and page faults), and one process per file over
# the shared sample files and 500 generated sprites (files per second).
#   bench/flatten/cli_bench.sh BASELINE_ASEFLATTEN NEW_ASEFLATTEN [SECTION...]
# Sections: startup large batch (default: all). Needs hyperfine, taskset and the build's
# flatten_bench_files beside NEW (FILES= overrides where the generated files go).
set -euo pipefail
base=$(realpath "$1"); new=$(realpath "$2"); shift 2
sections=${*:-startup large batch}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$(dirname "$new")/.." && pwd)
files=${FILES:-/tmp/aseflatten-bench-files}
out=$(mktemp -d /dev/shm/aseflatten-bench.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT
cpus=${CPUS:-2}        # one core for the start-up and batch runs
many=${MANY_CPUS:-2-4} # the default-jobs runs
samples=${SAMPLES:-/work/shared/testdata/editor-exports}
[ -f "$files/large.aseprite" ] || "$build/bench/flatten_bench_files" "$files"

median() {  # hyperfine JSON -> "name median_ms" lines
    python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]: print("%-60s %8.3f ms" % (r["command"][:60], r["median"]*1e3))' "$1"
}

if [[ $sections == *startup* ]]; then
    echo "== start-up, median of 100, pinned to cpu $cpus"
    taskset -c "$cpus" hyperfine -N -w 20 -r 100 --export-json "$out/s.json" \
        "$base --version" "$new --version" \
        "$base -q $files/tiny.aseprite -o $out/t.png" "$new -q $files/tiny.aseprite -o $out/t.png" \
        "$base -q $files/tiny.aseprite --list" "$new -q $files/tiny.aseprite --list" >/dev/null
    median "$out/s.json"
fi

if [[ $sections == *large* ]]; then
    echo "== 60 frames of 1024², 8 layers: wall, system time and page faults (alternating rounds)"
    run() {  # label tool args...
        local label=$1 tool=$2; shift 2
        /usr/bin/time -f "$label %e s wall %S s sys %R faults" "$@" >/dev/null 2>>"$out/large.txt"
    }
    for round in 1 2 3; do
        for compression in fast default; do
            for extra in "" "-b --color-mode rgb --max-file-bytes 1073741824"; do
                for who in base new; do
                    tool=${!who}
                    run "$who -j1 $compression${extra:+ +noop}" "$tool" taskset -c "$cpus" "$tool" -q -j1 --max-work 100000000000 \
                        --png-compression "$compression" $extra "$files/large.aseprite" -o "$out/f{frame}.png"
                    run "$who -j0 $compression${extra:+ +noop}" "$tool" taskset -c "$many" "$tool" -q --max-work 100000000000 \
                        --png-compression "$compression" $extra "$files/large.aseprite" -o "$out/f{frame}.png"
                done
            done
        done
    done
    # (a repeated option is refused, so the no-op arguments are -b and defaults' own values)
    if grep -v faults "$out/large.txt"; then echo "a run failed"; exit 1; fi
    python3 - "$out/large.txt" <<'PY'
import sys, collections, statistics
rows = collections.defaultdict(list)
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) < 9 or parts[-1] != "faults": continue
    label = " ".join(parts[:-8]); rows[label].append((float(parts[-8]), float(parts[-5]), int(parts[-2])))
for label in sorted(rows, key=lambda l: (l.split()[1:], l.split()[0])):
    v = rows[label]
    print("%-28s wall %6.2f s  sys %5.2f s  faults %8d" % (label, statistics.median(x[0] for x in v),
          statistics.median(x[1] for x in v), statistics.median(x[2] for x in v)))
PY
fi

if [[ $sections == *batch* ]]; then
    echo "== one process per file, pinned to cpu $cpus: files per second"
    shared=("$samples"/*.aseprite)
    sprites=("$files"/sprites/*.aseprite)
    batch() {  # tool compression files... ; one process each (the shell is pinned, they inherit it)
        local tool=$1 compression=$2; shift 2
        for f in "$@"; do "$tool" -q --png-compression "$compression" "$f" -o "$out/b-{frame}.png"; done
    }
    export -f batch
    export out
    for compression in default fast; do
        for set in shared sprites; do
            if [ "$set" = shared ]; then list=("${shared[@]}"); else list=("${sprites[@]}"); fi
            hyperfine -N -w 1 -r 5 --export-json "$out/b.json" \
                "taskset -c $cpus bash -c 'batch \"\$0\" $compression \"\$@\"' $base ${list[*]}" \
                "taskset -c $cpus bash -c 'batch \"\$0\" $compression \"\$@\"' $new ${list[*]}" >/dev/null
            python3 -c 'import json,sys
r=json.load(open(sys.argv[1]))["results"]; n=int(sys.argv[2])
b,w=r[0]["median"],r[1]["median"]
print("%-8s %-7s %4d files  base %7.1f files/s  new %7.1f files/s  x%.2f" % (sys.argv[3], sys.argv[4], n, n/b, n/w, b/w))' \
                "$out/b.json" "${#list[@]}" "$set" "$compression"
        done
    done
fi
