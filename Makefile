# KIVO — `make run` builds and starts kivo1 on a working copy of the shipped
# data in run/; `make test` builds and runs every test.
BUILD  ?= build
JOBS   ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build test run data bench clean

all: build

deps:
	@sh scripts/deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@sh scripts/run.sh $(BUILD)

# Regenerates data/ from the public roster in ../shared/data/congress-legislators
# (or the folder ROSTER names); skipped with a message when it is not there.
data: build
	@sh scripts/make-data.sh $(BUILD)

# Runs every benchmark to its end and prints one table of the figures with
# their targets (bench/targets.txt).
bench: build
	@sh scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
