#!/usr/bin/env bash
# Runs one libFuzzer target for a fixed time and prints its figures.
#   fuzz/run.sh BUILD_DIR entries|reader SECONDS [extra libFuzzer flags...]
# The corpus grows in BUILD_DIR/fuzz/corpus-TARGET; the reader is seeded from the shared
# editor exports (read in place) and from files the fixture writer makes. Findings land in
# BUILD_DIR/fuzz/findings-TARGET; each one belongs in tests/regression/TARGET/ afterwards.
set -euo pipefail

build=${1:?build dir}
target=${2:?entries or reader}
seconds=${3:?seconds}
shift 3
here=$(cd "$(dirname "$0")" && pwd)
shared=${KORRO_SHARED_TESTDATA:-$here/../../shared/testdata/editor-exports}
binary=$build/fuzz/korro_fuzz_$target
corpus=$build/fuzz/corpus-$target
findings=$build/fuzz/findings-$target
mkdir -p "$corpus" "$findings"

seeds=()
# Earlier findings replay first, so a fixed crash stays fixed.
seeds+=("$here/../tests/regression/$target")
if [[ $target == reader ]]; then
    seedDir=$build/fuzz/seeds-reader
    mkdir -p "$seedDir"
    if [[ -d $shared ]]; then
        for file in "$shared"/*.aseprite; do ln -sf "$file" "$seedDir/"; done
    fi
    "$build/fuzz/korro_fuzz_reader_seeds" "$seedDir"
    seeds+=("$seedDir")
fi
existing=()
for dir in "${seeds[@]}"; do [[ -d $dir ]] && existing+=("$dir"); done

# Bounded per input: 10 s and 2 GiB; inputs up to 1 MiB (the shared files are smaller).
# Several workers share the corpus when FUZZ_JOBS is set.
jobs=${FUZZ_JOBS:-1}
log=$build/fuzz/last-run-$target.log
set +e
if ((jobs > 1)); then
    "$binary" "$corpus" "${existing[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=1048576 -print_final_stats=1 -artifact_prefix="$findings/" -fork="$jobs" "$@" 2>&1 | tee "$log" | grep -E '^#|stat::|ERROR|SUMMARY' | tail -n 25
else
    "$binary" "$corpus" "${existing[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=1048576 -print_final_stats=1 -artifact_prefix="$findings/" "$@" 2>&1 | tee "$log" | grep -E '^#|stat::|ERROR|SUMMARY|\*\*\*' | tail -n 25
fi
status=${PIPESTATUS[0]}
set -e
if ((status != 0)); then
    # The finding in full: the failed check or the sanitizer's report with its stack.
    sed -n '/\*\*\* \|==ERROR\|runtime error/,/^SUMMARY/p' "$log" | grep -v '^#[0-9]* *\(NEW\|REDUCE\|pulse\)' | head -n 60
    ls "$findings"
fi
echo "korro_fuzz_$target: $(ls "$corpus" | wc -l) corpus files; exit status $status; log $log"
exit "$status"
