#!/usr/bin/env python3
"""The table `make bench` prints: each benchmark run's figures beside the
targets of bench/targets.txt that name it.

    bench_table.py TARGETS RESULTS

RESULTS is the folder scripts/bench.sh fills: PROGRAM.json, the figures of a
program in Google Benchmark's JSON form, and PROGRAM.note, why a program
gave none (it is shown as not run, with the note's lines)."""
import glob
import json
import os
import re
import sys

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def row(bench, figure, target, verdict):
    print("%-64s %-18s %-12s %s" % (bench, figure, target, verdict))


def number(x):
    """A number as the table shows a target: integers without a point."""
    return "%.6g" % x


class Target:
    """One line of targets.txt: program | benchmark | figure | at most | unit | target."""

    def __init__(self, fields):
        self.program, pattern, self.figure, most, self.unit, self.text = fields
        # A * matches any text; everything else stands for itself.
        self.pattern = re.compile(".*".join(re.escape(p) for p in pattern.split("*")))
        self.most = float(most) if most else 0.0

    def names(self, program, name):
        return self.program == program and self.pattern.fullmatch(name) is not None


def read_targets(path):
    targets = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "|" not in line:
                continue
            fields = [p.strip() for p in line.rstrip("\n").split("|")]
            fields = (fields + [""] * 6)[:6]
            targets.append(Target(fields))
    return targets


def report(program, run, targets):
    """The rows of one run: one per target that names it, or its time."""
    if run.get("run_type", "") not in ("iteration", ""):
        return  # the aggregates of repetitions (mean, median, ...)
    name = str(run.get("name", ""))
    label = program + " " + name
    if run.get("error_occurred"):
        row(label, "error", "", run.get("error_message", ""))
        return
    shown = False
    for t in targets:
        if not t.names(program, name):
            continue
        if t.figure in ("real", "cpu"):
            if t.unit not in SCALE or run.get("time_unit") not in SCALE:
                row(label, t.figure, "", "the target's unit or the run's is not ns, us, ms or s: " + t.text)
                shown = True
                continue
            x = float(run[t.figure + "_time"]) * SCALE[run["time_unit"]] / SCALE[t.unit]
            unit = " " + t.unit
        elif t.figure in run:
            x = float(run[t.figure])
            unit = ""
        else:
            continue
        row(label, "%s %.3g%s" % (t.figure, x, unit),
            "<= " + number(t.most) + ("" if not t.unit else " " + t.unit),
            ("met" if x <= t.most else "OVER") + ": " + t.text)
        shown = True
    if not shown:
        row(label, "real %.4g %s" % (float(run.get("real_time", 0)), run.get("time_unit", "")),
            "-", "no target set")


def main(argv):
    if len(argv) != 3:
        print("usage: bench_table.py TARGETS RESULTS", file=sys.stderr)
        return 2
    targets = read_targets(argv[1])
    row("Benchmark", "Figure", "Target", "")
    row("---------", "------", "------", "")
    files = sorted(glob.glob(os.path.join(argv[2], "*.json")) + glob.glob(os.path.join(argv[2], "*.note")))
    for path in files:
        program, kind = os.path.splitext(os.path.basename(path))
        if kind == ".note":
            row(program, "not run", "", "")
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    print("    " + line.rstrip("\n"))
            continue
        try:
            with open(path, encoding="utf-8") as f:
                figures = json.load(f)
        except (OSError, ValueError) as e:
            row(program, "not read", "", "%s: %s" % (os.path.basename(path), e))
            continue
        for run in figures.get("benchmarks", []) if isinstance(figures, dict) else []:
            if isinstance(run, dict):
                report(program, run, targets)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
