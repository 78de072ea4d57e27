#!/bin/sh
# Fuzzes with libFuzzer: the store (OPEN and a full read pass of the keyed
# files) and the roster import (reading its three YAML files and mapping
# them onto records).
#   sh tests/fuzz/run_fuzz.sh [SECONDS] [TARGET...]   (default 60) a run of that
#                                                    long of each, its corpus kept
#                                                    and grown from run to run
#   sh tests/fuzz/run_fuzz.sh --runs N [TARGET...]   N inputs from a fresh copy of
#                                                    the seeds, with a fixed random
#                                                    seed (the CI's check)
# TARGET is store or roster; both when none is named.  Needs clang++ with its
# fuzzer runtime (Debian: clang and libclang-rt-dev; `sh scripts/deps.sh fuzz`
# installs them).  Not part of `make test` (`make check-fuzz` runs the second
# form); builds in $FUZZ_BUILD (default build-fuzz/ in the tree).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ "$1" = --runs ]; then
  runs=${2:?usage: run_fuzz.sh [SECONDS | --runs N] [store | roster ...]}
  shift 2
else
  case "$1" in [0-9]*) secs=$1; shift ;; *) secs=60 ;; esac
fi
[ $# -gt 0 ] || set -- store roster
out=${FUZZ_BUILD:-$root/build-fuzz}
CXX=${CXX:-clang++} cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$out"
# The scratch files go to memory where the machine has a tmpfs (the store
# syncs every write: four times as fast).
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
for target in "$@"; do
  case "$target" in
    store) fuzz=store_open_fuzz; seeds() { "$out/store_fuzz_seed" "$1"; } ;;
    roster) fuzz=roster_fuzz; seeds() { "$out/roster_fuzz_seed" "$root/tests/unit/import/roster" "$1"; } ;;
    *) echo "run_fuzz.sh: no fuzz target $target (store, roster)" >&2; exit 2 ;;
  esac
  echo "== $fuzz"
  # A walk or a parse that does not end is a fault: 10 seconds on one input
  # is a hang.  Crash inputs are written into the build folder.
  if [ -n "$runs" ]; then
    corpus="$out/corpus-check-$target"
    rm -rf "$corpus"
    seeds "$corpus"
    (cd "$out" && "./$fuzz" -max_len=65536 -timeout=10 -seed=1 -runs="$runs" -print_final_stats=1 "$corpus")
  else
    corpus="$out/corpus-$target"
    seeds "$corpus"
    (cd "$out" && "./$fuzz" -max_len=65536 -timeout=10 -max_total_time="$secs" "$corpus")
  fi
done
