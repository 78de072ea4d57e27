#!/bin/sh
# Runs every benchmark built in BUILD, each to its end: one that fails or
# cannot run (a missing input, which it reports) is noted and the others go
# on.  Then prints one table of the figures with the targets of
# bench/targets.txt beside them.  The figures of each program are kept in
# BUILD/bench-results/PROGRAM.json.
BUILD=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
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
  if [ -s "$out/$name.json" ] && grep -q '"benchmarks"' "$out/$name.json"; then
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
awk '
  function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
  function glob(p) { gsub(/[][\\.^$()+?{}|]/, "\\\\&", p); gsub(/\*/, ".*", p); return "^" p "$" }
  function scale(u) { return u == "ns" ? 1e-9 : u == "us" ? 1e-6 : u == "ms" ? 1e-3 : u == "s" ? 1 : 0 }
  function row(b, fig, tgt, verdict) { printf "%-64s %-18s %-12s %s\n", b, fig, tgt, verdict }
  # One run of a benchmark, read from its JSON object: its figures beside
  # the targets that name it.
  function report(   label, k, f, x, u, shown) {
    if (r["run_type"] != "iteration" && r["run_type"] != "") return
    label = prog " " r["name"]
    if (r["error_occurred"] == "true") { row(label, "error", "", r["error_message"]); return }
    shown = 0
    for (k = 1; k <= nt; k++) {
      if (tprog[k] != prog || r["name"] !~ tpat[k]) continue
      f = tfig[k]
      if (f == "real" || f == "cpu") {
        x = r[f "_time"] * scale(r["time_unit"]) / scale(tunit[k]); u = " " tunit[k]
      } else if (f in r) { x = r[f] + 0; u = "" } else continue
      row(label, sprintf("%s %.3g%s", f, x, u), "<= " tmax[k] (tunit[k] == "" ? "" : " " tunit[k]),
          (x <= tmax[k] ? "met" : "OVER") ": " ttext[k])
      shown = 1
    }
    if (!shown) row(label, sprintf("real %.4g %s", r["real_time"], r["time_unit"]), "-", "no target set")
  }
  BEGIN { row("Benchmark", "Figure", "Target", ""); row("---------", "------", "------", "") }
  FNR == NR {
    if ($0 ~ /^#/ || $0 !~ /\|/) next
    split($0, t, "|")
    nt++; tprog[nt] = trim(t[1]); tpat[nt] = glob(trim(t[2])); tfig[nt] = trim(t[3])
    tmax[nt] = trim(t[4]) + 0; tunit[nt] = trim(t[5]); ttext[nt] = trim(t[6])
    next
  }
  FNR == 1 {
    prog = FILENAME; sub(/.*\//, "", prog); sub(/\.(json|note)$/, "", prog); inList = 0
    if (FILENAME ~ /\.note$/) row(prog, "not run", "", "")
  }
  FILENAME ~ /\.note$/ { printf "    %s\n", $0; next }
  /"benchmarks": \[/ { inList = 1; next }
  !inList { next }
  /^    \{/ { split("", r); next }
  /^    \}/ { report(); next }
  /^      "/ {
    line = $0; sub(/^ *"/, "", line)
    key = line; sub(/".*/, "", key)
    val = line; sub(/^[^"]*": */, "", val); sub(/,$/, "", val); gsub(/^"|"$/, "", val)
    r[key] = val
  }
' "$top/bench/targets.txt" $(ls "$out"/*.json "$out"/*.note 2>/dev/null | sort)
