#!/bin/sh
# Makes sure the Debian packages a task needs are installed:
#   scripts/deps.sh run     build and run the programs (make run)
#   scripts/deps.sh test    that, and what the tests need (make test)
#   scripts/deps.sh bench   that, and what the benchmarks need (make bench)
#   scripts/deps.sh fuzz    run's, and clang with its libFuzzer (make check-fuzz)
#   scripts/deps.sh deb     the programs' packages and what make deb needs
#   scripts/deps.sh         run, test and bench
# As root it installs what is missing; otherwise it prints the apt-get line.
RUN="cmake ninja-build g++ make pkg-config libyaml-cpp-dev libcups2-dev libcairo2-dev libncurses-dev fonts-dejavu-core libcurl4-openssl-dev libarchive-dev"
# The .deb: dpkg-shlibdeps finds the libraries it depends on.
DEB="dpkg-dev"
# The tests: GoogleTest; tmux for the programs in a real terminal; a CUPS
# server of their own (cups) with a queue that has a driver (cups-filters:
# the generic PDF printer and its filters), poppler's pdftotext and pdftoppm
# for what is printed, groff for the manual pages and what make deb needs;
# python3 for the benchmark table that the scripts' test runs; bindfs, a
# FUSE file system, for a data folder that the store must read in the safe
# mode of a network folder (mounted by the tests when they run as root).
TEST="libgtest-dev libgmock-dev tmux cups cups-filters poppler-utils groff-base python3 bindfs $DEB"
# The benchmarks; python3 reads their figures (JSON) for the table.
BENCH="libbenchmark-dev libsqlite3-dev sqlite3 python3"
# The fuzz targets (make check-fuzz): clang with its libFuzzer runtime.
FUZZ="clang libclang-rt-dev"
case "${1:-all}" in
  run) PKGS="$RUN" ;;
  test) PKGS="$RUN $TEST" ;;
  bench) PKGS="$RUN $TEST $BENCH" ;;
  deb) PKGS="$RUN $DEB" ;;
  all) PKGS="$RUN $TEST $BENCH" ;;
  fuzz) PKGS="$RUN $FUZZ" ;;
  *) echo "usage: scripts/deps.sh [run|test|bench|fuzz|deb]" >&2; exit 2 ;;
esac
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq $missing >/dev/null || exit 1
else
  echo "Missing packages. Install them with:"
  echo "  sudo apt-get install -y$missing"
  exit 1
fi
