#!/bin/bash
# Runs a fixed list of aseflatten command lines with two builds over the same inputs and
# compares everything they leave: files written, standard output, standard error, exit status.
# usage: compare-flattener.sh OLD_ASEFLATTEN NEW_ASEFLATTEN WORKDIR INPUT.aseprite...
set -u
old=$1 new=$2 work=$3; shift 3
rm -rf "$work"; mkdir -p "$work"
cases=(
  "-o f.png"
  "-o f-{frame}.png"
  "-o f-{frame}.png --scale 3"
  "-o f-{layer}-{frame}.png --split-layers"
  "-o f-{tag}-{frame}.png --split-tags"
  "-o f-{frame}.png --frame 0 --color-mode rgb"
  "-o f-{frame}.png --color-mode indexed --dithering-algorithm ordered"
  "-o f-{frame}.png --color-mode grayscale"
  "-o f-{frame}.png --pixels importer"
  "-o f-{frame}.png --png-compression fast"
  "-o f-{frame}.png --png-compression best"
  "-o f-{frame}.png --crop 1,1,5,7"
  "-o f-{frame}.png --all-layers --ignore-empty"
  "--sheet s.png --data s.json"
  "--sheet s.png --data s.json --format json-array --list-layers --list-tags --list-slices"
  "--sheet s.png --data s.json --sheet-type vertical --border-padding 2 --shape-padding 1 --inner-padding 1"
  "--sheet s.png --data s.json --sheet-type rows --sheet-columns 2 --extrude"
  "--sheet s.png --data s.json --sheet-type columns --sheet-rows 2 --scale 2"
  "--sheet s.png --data s.json --sheet-type packed --trim --merge-duplicates"
  "--sheet s.png --data s.json --sheet-pack --trim-sprite --ignore-empty"
  "--sheet s.png --data s.json --split-layers --split-tags --filename-format {title}-{layer}-{tag}-{frame}.{extension} --tagname-format {tag}!"
  "--sheet s.png --data s.json --sheet-width 64 --sheet-type rows"
  "--sheet s.png --data - --split-layers"
  "--sheet s.png --data s.json --export-tileset"
  "-o a.gif"
  "-o a.apng"
  "-o a.png --animated"
  "-o a.webp"
  "-o a-{tag}.gif --split-tags"
  "--list"
  "--list --format json"
  "--list-layers --list-layer-hierarchy --list-tags --list-slices"
  "--list-layers --all-layers"
  "-o f-{frame}.png --preview -v"
  "-o f-{frame}.png --debug -j 1"
  "-o - --frame 0"
  "-o f.png --layer nosuchlayer"
  "-o f.png --ignore-layer nosuch"
  "-o f.png --tag nosuchtag"
  "-o f.png --frame 999"
  "-o f-{bogus}.png"
  "--sheet s.png --data s-{bogus}.json"
  "-o f.png --scale 17"
  "--sheet s.png --sheet-type packed --sheet-pack --sheet-type rows"
  "--sheet s.png --sheet-pack --sheet-type rows"
  "--sheet s.png --sheet-width 1"
  "-o f.png --max-work 10"
  "-o f.png --max-canvas-pixels 10"
  "-o f.png --png-compression nope"
  "-o f.png --format bogus"
  "--data d.json"
  "-o f.txt"
  "-o f.png --slice nosuch"
  "-o f-{slice}.png --split-slices"
  "-o f-{slice}.png --split-grid"
  "-o f.png --sheet-type bogus --sheet s.png"
  "-o f.png --bogus-option"
  "-o f.png --export-tileset"
  "--watch -o -"
  "-o f-{frame}.png --frames 1-2"
  "-o f-{frame}.png --frame-range 0,1 --png-compression fast"
  "-o f.png --frames 0-99"
  "-o f.png --frames 2-1"
  "-o f.png --frames x"
  "-o f.png --crop 1,2,3"
  "-o f-{frame}.png --tag walk"
)
n=0
run() {  # binary, dir, args...
    local bin=$1 dir=$2; shift 2
    mkdir -p "$dir"
    (cd "$dir" && "$bin" "$@" >../$(basename "$dir").stdout 2>../$(basename "$dir").stderr </dev/null; echo $? >../$(basename "$dir").status)
}
for input in "$@"; do
  for c in "${cases[@]}"; do
    n=$((n+1))
    read -ra args <<<"$c"
    run "$old" "$work/$n/old" "$input" "${args[@]}"
    run "$new" "$work/$n/new" "$input" "${args[@]}"
    echo "$input ${c}" > "$work/$n/case"
  done
done
# Several inputs in one run.
n=$((n+1)); run "$old" "$work/$n/old" "$@" --sheet s.png --data s.json; run "$new" "$work/$n/new" "$@" --sheet s.png --data s.json
n=$((n+1)); run "$old" "$work/$n/old" "$@" -o "{title}-{frame}.png"; run "$new" "$work/$n/new" "$@" -o "{title}-{frame}.png"
n=$((n+1)); run "$old" "$work/$n/old" "$@" --list --format json; run "$new" "$work/$n/new" "$@" --list --format json
n=$((n+1)); run "$old" "$work/$n/old"; run "$new" "$work/$n/new"
n=$((n+1)); run "$old" "$work/$n/old" --help; run "$new" "$work/$n/new" --help
n=$((n+1)); run "$old" "$work/$n/old" --version; run "$new" "$work/$n/new" --version
bad=0
for d in "$work"/*/; do
  for f in stdout stderr status; do
    cmp -s "$d/old.$f" "$d/new.$f" || { echo "DIFF $f: $(cat "$d/case" 2>/dev/null)"; diff "$d/old.$f" "$d/new.$f" | head -5; bad=1; }
  done
  diff -r "$d/old" "$d/new" >/dev/null || { echo "DIFF files: $(cat "$d/case" 2>/dev/null)"; diff -rq "$d/old" "$d/new" | head -5; bad=1; }
done
echo "$n runs compared; $( [ $bad = 0 ] && echo identical || echo DIFFERENT )"
exit $bad
