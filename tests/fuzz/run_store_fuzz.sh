#!/bin/sh
# Fuzzes OPEN and a full read pass of the keyed file store with libFuzzer.
#   sh tests/fuzz/run_store_fuzz.sh [SECONDS]     (default 60)
# Needs clang++ with its fuzzer runtime (Debian: clang and libclang-rt-NN-dev,
# or the clang-NN package that ships libclang_rt.fuzzer).  Not part of
# `make test`; builds in $FUZZ_BUILD (default build-fuzz/ in the tree).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
secs=${1:-60}
out=${FUZZ_BUILD:-$root/build-fuzz}
CXX=${CXX:-clang++} cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$out"
corpus="$out/corpus"
"$out/store_fuzz_seed" "$corpus"
# A walk that does not end is a fault: 10 seconds on one input is a hang.
"$out/store_open_fuzz" -max_total_time="$secs" -max_len=65536 -timeout=10 "$corpus"
