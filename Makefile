# KIVO — `make run` builds and starts kivo1 on a working copy of the shipped
# data in run/; `make test` builds and runs every test.
BUILD  ?= build
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PROGRAMS = kivo1 kivol kivodb

.PHONY: all deps deps-test deps-bench programs build test run data bench install deb clean \
        check-ci check-werror check-asan check-fuzz

all: build

# The Debian packages: what the programs need to build and run (deps), and
# with it what the tests (deps-test) or the benchmarks (deps-bench) need.
deps:
	@sh scripts/deps.sh run
deps-test:
	@sh scripts/deps.sh test
deps-bench:
	@sh scripts/deps.sh bench

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

# The three programs (and the help file beside them), without the tests.
programs: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Everything, with the tests (GoogleTest is required for them here).
build: deps-test $(BUILD)/build.ninja
	@cmake -S . -B $(BUILD) -DKIVO_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: programs
	@sh scripts/run.sh $(BUILD)

# Regenerates data/ from the public roster in ../shared/data/congress-legislators
# (or the folder ROSTER names); skipped with a message when it is not there.
data: programs
	@sh scripts/make-data.sh $(BUILD)

# Runs every benchmark to its end and prints one table of the figures with
# their targets (bench/targets.txt).
bench: deps-bench build
	@sh scripts/bench.sh $(BUILD)

# The CI's checks beyond `make test`, each in a build folder of its own:
# check-werror builds everything (programs, tests, benchmarks) with warnings
# as errors; check-asan runs the unit and scenario tests under AddressSanitizer
# and UndefinedBehaviorSanitizer; check-fuzz runs the store's fuzz target on
# FUZZ_RUNS inputs from its seeds and the roster import's on ROSTER_FUZZ_RUNS
# (it needs clang, which it installs as root).
WERROR_BUILD ?= build-werror
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
FUZZ_RUNS    ?= 50000
ROSTER_FUZZ_RUNS ?= 10000

check-ci: check-werror check-asan check-fuzz

check-werror: deps-bench
	cmake -S . -B $(WERROR_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_TESTS=ON -DKIVO_WERROR=ON
	cmake --build $(WERROR_BUILD) -j $(JOBS)

check-asan: deps-test
	@sh scripts/check-asan.sh $(ASAN_BUILD) $(JOBS)

check-fuzz:
	@sh scripts/deps.sh fuzz
	@FUZZ_BUILD=$(abspath $(FUZZ_BUILD)) sh tests/fuzz/run_fuzz.sh --runs $(FUZZ_RUNS) store
	@FUZZ_BUILD=$(abspath $(FUZZ_BUILD)) sh tests/fuzz/run_fuzz.sh --runs $(ROSTER_FUZZ_RUNS) roster

# Installs the programs, the help text, the shipped data and the manual
# pages under PREFIX (DESTDIR=... puts the tree in a staging folder).
PREFIX ?= /usr/local
install: programs
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian package of the same files under /usr, in $(BUILD)/package.
deb: programs
	@sh scripts/deps.sh deb
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(WERROR_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
