# Thin wrapper around CMake/CTest.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# make install PREFIX=/usr/local DESTDIR=/tmp/stage: PREFIX overrides the
# configured CMAKE_INSTALL_PREFIX, DESTDIR is put in front of everything.
PREFIX ?=
DESTDIR ?=

.PHONY: all build test check-faults demo bench install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), then a short run of every fuzz
# target (build-fuzz, clang++).
check-faults:
	cmake -S . -B build-asan -DSIFTWEED_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)
	FUZZ_BUILD=build-fuzz tests/fuzz/run_all.sh

demo: build
	./examples/demo.sh $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

bench:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build-release -j $(JOBS)
	./bench/run build-release

clean:
	rm -rf $(BUILD) build-release build-asan build-fuzz
