# Drives CMake: `make run` builds and starts the converter, `make test` builds and runs every test.
# Each command first checks the Debian packages it needs (scripts/packages.sh) and installs the
# missing ones when it can; PICDUET_SKIP_MISSING=1 goes on without them, and their tests skip.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := scripts/packages.sh check
# A plain `make test` builds and runs everything; with PICDUET_SKIP_MISSING it builds what it can.
REQUIRE := $(if $(PICDUET_SKIP_MISSING),-DPICDUET_REQUIRE_ALL=OFF,-DPICDUET_REQUIRE_ALL=ON)

.PHONY: all configure build run test sanitize-test fuzz bench clean

all: build

# Configuring again is cheap and picks up packages installed since the last time.
configure:
	@mkdir -p $(BUILD)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_EXTRA) > $(BUILD)/configure.log || \
	  { cat $(BUILD)/configure.log; exit 1; }

build:
	@$(PACKAGES) test
	@$(MAKE) --no-print-directory configure CMAKE_EXTRA="$(REQUIRE) $(CMAKE_EXTRA)"
	cmake --build $(BUILD) -j $(JOBS)

# Quiet: only warnings and errors show before the first question.
run:
	@$(PACKAGES) run
	@$(MAKE) --no-print-directory configure CMAKE_EXTRA="-DPICDUET_REQUIRE_ALL=OFF $(CMAKE_EXTRA)"
	@cmake --build $(BUILD) -j $(JOBS) --target picduet > /dev/null
	@./$(BUILD)/picduet

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test:
	$(MAKE) test BUILD=build-sanitize CMAKE_EXTRA="-DPICDUET_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# The libFuzzer targets (clang), the converter's and picduet-arrange's, each run for half of
# FUZZ_SECONDS from the generated seed corpus.
FUZZ_SECONDS ?= 90
FUZZ_TARGETS := fuzz_convert fuzz_arrange
fuzz:
	@$(PACKAGES) fuzz
	@mkdir -p build-fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPICDUET_FUZZ=ON -DPICDUET_SANITIZE=ON -DPICDUET_TESTS=OFF > build-fuzz/configure.log
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS) make_seeds
	rm -rf build-fuzz/findings && mkdir -p build-fuzz/findings
	@for target in $(FUZZ_TARGETS); do \
	  rm -rf build-fuzz/corpus-$$target && mkdir -p build-fuzz/corpus-$$target && \
	  ./build-fuzz/make_seeds build-fuzz/corpus-$$target && \
	  echo "fuzzing $$target for $$(( $(FUZZ_SECONDS) / 2 )) s, log in build-fuzz/$$target.log" && \
	  { ./build-fuzz/fuzz/$$target -max_total_time=$$(( $(FUZZ_SECONDS) / 2 )) -max_len=300000 \
	      -print_final_stats=1 -artifact_prefix=build-fuzz/findings/$$target- build-fuzz/corpus-$$target \
	      > build-fuzz/$$target.log 2>&1 || \
	    { tail -n 80 build-fuzz/$$target.log; echo "fuzzing $$target found a failure: see build-fuzz/findings/"; exit 1; }; } && \
	  grep -E 'DONE|stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/$$target.log || exit 1; \
	done

# The benchmarks: pass, merge and listing, delay scaling; then the whole process against the floor.
bench: build
	@$(PACKAGES) bench
	./$(BUILD)/bench/bench_picduet
	bench/whole_process.sh $(BUILD) 300

clean:
	rm -rf build build-sanitize build-fuzz build-bench
