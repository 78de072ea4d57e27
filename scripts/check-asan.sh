#!/bin/sh
# Builds the programs and the unit and scenario tests with AddressSanitizer
# and UndefinedBehaviorSanitizer (and libstdc++'s bounds checks) in BUILD,
# default build-asan, and runs those tests.  A finding ends the process it
# happened in with status 99, so the test fails, also when the finding was in
# a program the test started (kivodb, kivo1).  The end-to-end tests (tmux)
# and the benchmarks are left out.
#   sh scripts/check-asan.sh [BUILD [JOBS]]
set -e
BUILD=${1:-build-asan}
JOBS=${2:-$(nproc)}
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1 -D_GLIBCXX_ASSERTIONS" -DKIVO_SANITIZE=address,undefined \
  -DKIVO_TESTS=ON -DKIVO_E2E_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:exitcode=99
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=99
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
cd "$BUILD" && ctest --output-on-failure -j "$JOBS"
