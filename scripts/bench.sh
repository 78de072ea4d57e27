#!/bin/sh
# Runs every benchmark built in BUILD, each to its end: one that fails or
# cannot run (a missing input, which it reports) is noted and the others go
# on.  Then prints one table of the figures with the targets of
# bench/targets.txt beside them.  The figures of each program are kept in
# BUILD/bench-results/PROGRAM.csv.
BUILD=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$BUILD/bench-results"
mkdir -p "$out"
rm -f "$out"/*.csv "$out"/*.note
for b in "$BUILD"/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "=== $name"
  { "$b" --benchmark_out="$out/$name.csv" --benchmark_out_format=csv 2>&1; echo $? > "$out/$name.rc"; } |
    tee "$out/$name.log"
  status=$(cat "$out/$name.rc")
  rm -f "$out/$name.rc"
  if [ -s "$out/$name.csv" ] && grep -q '^name,' "$out/$name.csv"; then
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
awk -v out="$out" '
  function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
  function glob(p) { gsub(/[][\\.^$()+?{}|]/, "\\\\&", p); gsub(/\*/, ".*", p); return "^" p "$" }
  # Splits a CSV line (quoted fields without inner commas, as the benchmarks write them).
  function fields(line, a,   n, i) { n = split(line, a, ","); for (i = 1; i <= n; i++) gsub(/^"|"$/, "", a[i]); return n }
  function scale(u) { return u == "ns" ? 1e-9 : u == "us" ? 1e-6 : u == "ms" ? 1e-3 : u == "s" ? 1 : 0 }
  function row(b, fig, tgt, verdict) { printf "%-52s %-18s %-14s %s\n", b, fig, tgt, verdict }
  FNR == NR {
    if ($0 ~ /^#/ || $0 !~ /\|/) next
    n = split($0, t, "|")
    nt++; tprog[nt] = trim(t[1]); tpat[nt] = glob(trim(t[2])); tfig[nt] = trim(t[3])
    tmax[nt] = trim(t[4]) + 0; tunit[nt] = trim(t[5]); ttext[nt] = trim(t[6])
    next
  }
  FNR == 1 {
    prog = FILENAME; sub(/.*\//, "", prog); sub(/\.(csv|note)$/, "", prog); header = 0
    if (FILENAME ~ /\.note$/) { row(prog, "not run", "", ""); }
  }
  FILENAME ~ /\.note$/ { printf "    %s\n", $0; next }
  /^name,/ { nh = fields($0, h); for (i = 1; i <= nh; i++) col[h[i]] = i; header = 1; next }
  !header { next }
  {
    fields($0, v); name = v[col["name"]]; unit = v[col["time_unit"]]
    label = prog " " name
    if (v[col["error_occurred"]] == "true") { row(label, "error", "", v[col["error_message"]]); next }
    shown = 0
    for (k = 1; k <= nt; k++) {
      if (tprog[k] != prog || name !~ tpat[k]) continue
      f = tfig[k]
      if (f == "real" || f == "cpu") {
        x = v[col[f "_time"]] * scale(unit) / scale(tunit[k]); u = " " tunit[k]
      } else if (f in col) { x = v[col[f]]; u = "" } else continue
      fig = sprintf("%s %.3g%s", f, x, u)
      row(label, fig, "<= " tmax[k] (tunit[k] == "" ? "" : " " tunit[k]), (x <= tmax[k] ? "met" : "OVER") ": " ttext[k])
      shown = 1
    }
    if (!shown) row(label, sprintf("real %.4g %s", v[col["real_time"]], unit), "-", "no target set")
  }
  BEGIN { row("Benchmark", "Figure", "Target", "") ; row("---------", "------", "------", "") }
' "$top/bench/targets.txt" $(ls "$out"/*.csv "$out"/*.note 2>/dev/null | sort)
