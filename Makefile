# Thin wrapper around CMake/CTest. `make` alone builds the programs and runs
# no package manager. The other targets first make sure the Debian packages
# they need are installed (tools/install-deps); SIFTWEED_NO_INSTALL=1 turns
# that off (the build then needs them installed already).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# make install PREFIX=/usr/local DESTDIR=/tmp/stage: PREFIX overrides the
# configured CMAKE_INSTALL_PREFIX, DESTDIR is put in front of everything.
PREFIX ?=
DESTDIR ?=

# CMake's own make runs below this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

# Runs tools/install-deps, unless SIFTWEED_NO_INSTALL=1.
INSTALL_DEPS = $(if $(filter 1,$(SIFTWEED_NO_INSTALL)),: no install of,tools/install-deps)

# The programs, one progress line each as it is built.
PROGRAM_TARGETS = siftweed lwsplit swreport swundo

.PHONY: all build programs build-programs test check-faults crash demo bench install clean

all: build-programs

# The programs alone, without the test suite: what the demo and an
# installation need. A tree configured with the tests keeps them. The
# compiler's lines are shown only when it warned or failed; a line for each
# program says how far the build is.
programs:
	@$(INSTALL_DEPS) demo
	@$(MAKE) build-programs

build-programs:
	@tools/configure $(BUILD) $(if $(wildcard $(BUILD)/cmake_install.cmake),,-DBUILD_TESTING=OFF) $(CMAKE_FLAGS)
	@echo "Building the programs in $(BUILD)/"
	@: >$(BUILD)/programs.log
	@for program in $(PROGRAM_TARGETS) programs; do \
	  if cmake --build $(BUILD) -j $(JOBS) --target $$program >>$(BUILD)/programs.log 2>&1; then \
	    [ $$program = programs ] || echo "  $$program built"; \
	  else cat $(BUILD)/programs.log; exit 1; fi; \
	done
	@! grep -q 'warning:' $(BUILD)/programs.log || cat $(BUILD)/programs.log

build:
	@$(INSTALL_DEPS) test
	@tools/configure $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), then a short run of every fuzz
# target (build-fuzz, clang++).
check-faults:
	@$(INSTALL_DEPS) check-faults
	@tools/configure build-asan -DSIFTWEED_SANITIZE=ON $(CMAKE_FLAGS)
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)
	@FUZZ_BUILD=build-fuzz tests/fuzz/run_all.sh

# The crash harness at every fault point, for siftweed and for swundo restore,
# and swundo restore after siftweed killed at each point.
crash: build
	@cmake --build $(BUILD) --target crash_harness
	@$(BUILD)/tests/crash_harness $(abspath $(BUILD))/siftweed $(abspath $(BUILD))/swundo --program siftweed
	@$(BUILD)/tests/crash_harness $(abspath $(BUILD))/siftweed $(abspath $(BUILD))/swundo --program swundo
	@$(BUILD)/tests/crash_harness $(abspath $(BUILD))/siftweed $(abspath $(BUILD))/swundo --program restore

demo: programs
	@./examples/demo.sh $(BUILD)

install: programs
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix "$(PREFIX)")

bench:
	@echo "make bench: siftweed against GNU grep, ripgrep, wc and the Hyperscan library, timed by hyperfine"
	@$(INSTALL_DEPS) bench
	@tools/configure build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	@cmake --build build-release -j $(JOBS)
	@./bench/run build-release

clean:
	rm -rf $(BUILD) build-release build-asan build-fuzz
