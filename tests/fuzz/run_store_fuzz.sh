#!/bin/sh
# Fuzzes OPEN and a full read pass of the keyed file store with libFuzzer.
#   sh tests/fuzz/run_store_fuzz.sh [SECONDS]     (default 60) a run of that long,
#                                                 its corpus kept and grown from run to run
#   sh tests/fuzz/run_store_fuzz.sh --runs N      N inputs from a fresh copy of the seeds,
#                                                 with a fixed random seed (the CI's check)
# Needs clang++ with its fuzzer runtime (Debian: clang and libclang-rt-dev;
# `sh scripts/deps.sh fuzz` installs them).  Not part of `make test`
# (`make check-fuzz` runs the second form); builds in $FUZZ_BUILD (default
# build-fuzz/ in the tree).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ "$1" = --runs ]; then
  runs=${2:?usage: run_store_fuzz.sh [SECONDS | --runs N]}
else
  secs=${1:-60}
fi
out=${FUZZ_BUILD:-$root/build-fuzz}
CXX=${CXX:-clang++} cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$out"
# A walk that does not end is a fault: 10 seconds on one input is a hang.
set -- -max_len=65536 -timeout=10
if [ -n "$runs" ]; then
  corpus="$out/corpus-check"
  rm -rf "$corpus"
  "$out/store_fuzz_seed" "$corpus"
  # The store syncs every write: its scratch files go to memory where the
  # machine has a tmpfs, four times as fast.  Crash inputs are written where
  # it runs: into the build folder.
  [ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
  cd "$out" && ./store_open_fuzz "$@" -seed=1 -runs="$runs" -print_final_stats=1 "$corpus"
else
  corpus="$out/corpus"
  "$out/store_fuzz_seed" "$corpus"
  "$out/store_open_fuzz" "$@" -max_total_time="$secs" "$corpus"
fi
