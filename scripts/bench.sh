#!/bin/sh
# Runs every benchmark built in BUILD, each to its end: one that fails or
# cannot run (a missing input, which it reports) is noted and the others go
# on.  Then prints one table of the figures with the targets of
# bench/targets.txt beside them.  The figures of each program are kept in
# BUILD/bench-results/PROGRAM.json.  BUILD is a folder of its own or one of
# the repository (build by default).
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-build} in
  /*) BUILD=$1 ;;
  *) BUILD=$top/${1:-build} ;;
esac
out="$BUILD/bench-results"
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.note
for b in "$BUILD"/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "=== $name"
  { "$b" --benchmark_out="$out/$name.json" --benchmark_out_format=json 2>&1; echo $? > "$out/$name.rc"; } |
    tee "$out/$name.log"
  status=$(cat "$out/$name.rc")
  rm -f "$out/$name.rc"
  if [ -s "$out/$name.json" ] && python3 -c 'import json, sys; sys.exit("benchmarks" not in json.load(open(sys.argv[1])))' "$out/$name.json" 2>/dev/null; then
    :
  elif grep -q 'skipped' "$out/$name.log"; then
    grep 'skipped' "$out/$name.log" | tail -1 > "$out/$name.note"
  else
    echo "$name: ended without figures" > "$out/$name.note"
  fi
  rm -f "$out/$name.log"
  [ "$status" = 0 ] || echo "$name: exit status $status" >> "$out/$name.note"
done
echo
python3 "$top/scripts/bench_table.py" "$top/bench/targets.txt" "$out"
