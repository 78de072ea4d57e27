#!/bin/sh
# Starts kivo1 in run/, a working data folder made from the shipped data on first use.
BUILD=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$top/$BUILD" && pwd)
if [ ! -x "$bin/kivo1" ]; then
  echo "kivo1 is not built yet: nothing to run."
  exit 1
fi
if [ ! -f "$top/run/MNAMES.DAT" ]; then
  mkdir -p "$top/run"
  "$bin/kivodb" create "$top/run" || exit 1
fi
cd "$top/run" && exec "$bin/kivo1"
