# Drives CMake: `make run` builds and starts the converter, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test sanitize-test fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_EXTRA)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/picduet

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test:
	$(MAKE) test BUILD=build-sanitize CMAKE_EXTRA="-DPICDUET_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# The libFuzzer target (clang), run for FUZZ_SECONDS from the generated seed corpus.
FUZZ_SECONDS ?= 90
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPICDUET_FUZZ=ON -DPICDUET_SANITIZE=ON -DPICDUET_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_convert make_seeds
	rm -rf build-fuzz/corpus build-fuzz/findings && mkdir -p build-fuzz/corpus build-fuzz/findings
	./build-fuzz/make_seeds build-fuzz/corpus
	@echo "fuzzing for $(FUZZ_SECONDS) s, log in build-fuzz/fuzz.log"
	@./build-fuzz/fuzz/fuzz_convert -max_total_time=$(FUZZ_SECONDS) -max_len=300000 -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus > build-fuzz/fuzz.log 2>&1 || \
	  { tail -n 80 build-fuzz/fuzz.log; echo "fuzzing found a failure: see build-fuzz/findings/"; exit 1; }
	@grep -E 'DONE|stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/fuzz.log

clean:
	rm -rf build build-sanitize build-fuzz build-bench
