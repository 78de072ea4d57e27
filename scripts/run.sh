#!/bin/sh
# Starts kivo1 in run/, a working data folder made from the shipped data on
# first use.  The programs are those of BUILD: a folder of its own or one of
# the repository (build by default).
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-build} in
  /*) bin=$1 ;;
  *) bin=$top/${1:-build} ;;
esac
if [ ! -x "$bin/kivo1" ]; then
  echo "kivo1 is not built yet: nothing to run."
  exit 1
fi
if [ ! -f "$top/run/MNAMES.DAT" ]; then
  mkdir -p "$top/run"
  "$bin/kivodb" create "$top/run" || exit 1
fi
cd "$top/run" && exec "$bin/kivo1"
