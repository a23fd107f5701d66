# Drives CMake: `make run` builds and starts the converter, `make test` builds and runs every test,
# `make test-aarch64` and `make test-windows` run the suite of a cross build under its emulator,
# `make install` and `make package` install or package what was built, `make web` builds and
# serves the web page.
# Each command first checks the Debian packages it needs (scripts/packages.sh) and installs the
# missing ones when it can; PICDUET_SKIP_MISSING=1 goes on without them, and their tests skip.
# Recursive makes (cmake --build runs make too) stay quiet about the folders they enter.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := scripts/packages.sh check
# The package list that `make build` and `make test` check; the cross suites name their own.
PACKAGE_LIST ?= test
PREFIX ?= /usr/local
# A plain `make test` builds and runs everything; with PICDUET_SKIP_MISSING it builds what it can.
REQUIRE := $(if $(PICDUET_SKIP_MISSING),-DPICDUET_REQUIRE_ALL=OFF,-DPICDUET_REQUIRE_ALL=ON)
# `make build` and `make test` build the web page's module too and run its tests; the other
# suites leave it out (WEB=OFF): the module does not depend on how the native code is built.
WEB ?= ON
# Debian's emscripten runs node on its own tools, which look for Debian's node packages.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
WEB_BUILD ?= build-web
WEB_PORT ?= 8631

.PHONY: all configure build run test sanitize-test test-exact test-aarch64 test-windows \
	install package package-check fuzz bench web web-site clean

all: build

# Configuring again is cheap and picks up packages installed since the last time.
configure:
	@mkdir -p $(BUILD)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_EXTRA) > $(BUILD)/configure.log || \
	  { cat $(BUILD)/configure.log; exit 1; }

build:
	@$(PACKAGES) $(PACKAGE_LIST)
	@$(MAKE) configure CMAKE_EXTRA="$(REQUIRE) -DPICDUET_WEB=$(WEB) $(CMAKE_EXTRA)"
	cmake --build $(BUILD) -j $(JOBS)

# Quiet: only warnings and errors show before the first question.
run:
	@$(PACKAGES) run
	@$(MAKE) configure CMAKE_EXTRA="-DPICDUET_REQUIRE_ALL=OFF $(CMAKE_EXTRA)"
	@cmake --build $(BUILD) -j $(JOBS) --target picduet > /dev/null
	@./$(BUILD)/picduet

# ctest shows no skip messages: the reasons of the skipped tests follow its summary.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@awk '/^\[ RUN      \]/ { name = $$4 } prev ~ /: Skipped$$/ { print "skipped " name ": " $$0 } { prev = $$0 }' \
	  $(BUILD)/Testing/Temporary/LastTest.log

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test:
	$(MAKE) test BUILD=build-sanitize WEB=OFF CMAKE_EXTRA="-DPICDUET_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# The whole suite with long double as a plain double, as MSVC has it: picduet then scales
# delays in its exact integer arithmetic, and the tests take their plain-double branches.
test-exact:
	$(MAKE) test BUILD=build-exact WEB=OFF \
	  CMAKE_EXTRA="-DCMAKE_CXX_FLAGS=-mlong-double-64 -DPICDUET_BENCH=OFF $(CMAKE_EXTRA)"

# The suite of a cross build, run under the emulator its toolchain file names. GoogleTest is
# built from source for the target; the preview is left out (no libsndfile for the target).
test-aarch64:
	$(MAKE) test BUILD=build-aarch64 PACKAGE_LIST=test-aarch64 \
	  CMAKE_EXTRA="-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake $(CMAKE_EXTRA)"

# wine keeps its Windows (C: drive, registry) in a folder of the build; making it once,
# before the build first starts a test program, keeps its set-up messages in a log.
WINE_BUILD ?= build-windows
test-windows: export WINEPREFIX ?= $(CURDIR)/$(WINE_BUILD)/wine
test-windows: export WINEDEBUG ?= -all
test-windows:
	@$(PACKAGES) test-windows
	@mkdir -p $(WINE_BUILD)
	@[ -d "$$WINEPREFIX/drive_c" ] || WINEDLLOVERRIDES=mscoree,mshtml= wineboot --init > $(WINE_BUILD)/wineboot.log 2>&1
	$(MAKE) test BUILD=$(WINE_BUILD) PACKAGE_LIST=test-windows \
	  CMAKE_EXTRA="-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/x86_64-w64-mingw32.cmake $(CMAKE_EXTRA)"

# Builds what it can (the preview where libsndfile is installed) and installs it under PREFIX;
# DESTDIR=/some/root puts the tree there instead.
install:
	@$(PACKAGES) run
	@$(MAKE) configure CMAKE_EXTRA="-DPICDUET_REQUIRE_ALL=OFF -DPICDUET_WEB=OFF $(CMAKE_EXTRA)"
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package of a Release build without tests, with the web page's site (built by
# web-site) under share/picduet/site, and the zip of the Windows build: both land in
# build-package/packages/.
package:
	@$(PACKAGES) package
	@$(MAKE) web-site
	@$(MAKE) configure BUILD=build-package \
	  CMAKE_EXTRA="-DPICDUET_TESTS=OFF -DPICDUET_BENCH=OFF -DPICDUET_WEB=OFF -DPICDUET_REQUIRE_ALL=ON \
	  -DPICDUET_SITE_DIR=$(CURDIR)/$(WEB_BUILD)/site"
	cmake --build build-package -j $(JOBS) --target package
	@$(MAKE) configure BUILD=build-package-windows \
	  CMAKE_EXTRA="-DPICDUET_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/x86_64-w64-mingw32.cmake \
	  -DPICDUET_PACKAGE_DIR=$(CURDIR)/build-package/packages"
	cmake --build build-package-windows -j $(JOBS) --target package

# What CI checks of the packages: the .deb unpacked into a scratch root converts the sample,
# its man pages render, and the zip's picduet.exe writes the same listing under wine.
package-check: package
	@$(PACKAGES) package-check
	scripts/check-package.sh build-package/packages

# The libFuzzer targets (clang), the converter's, picduet-arrange's and the tune store's, each
# run for an equal share of FUZZ_SECONDS from the generated seed corpus.
FUZZ_SECONDS ?= 90
FUZZ_TARGETS := fuzz_convert fuzz_arrange fuzz_store
FUZZ_SHARE = $$(( $(FUZZ_SECONDS) / $(words $(FUZZ_TARGETS)) ))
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
	  echo "fuzzing $$target for $(FUZZ_SHARE) s, log in build-fuzz/$$target.log" && \
	  { ./build-fuzz/fuzz/$$target -max_total_time=$(FUZZ_SHARE) -max_len=300000 \
	      -print_final_stats=1 -artifact_prefix=build-fuzz/findings/$$target- build-fuzz/corpus-$$target \
	      > build-fuzz/$$target.log 2>&1 || \
	    { tail -n 80 build-fuzz/$$target.log; echo "fuzzing $$target found a failure: see build-fuzz/findings/"; exit 1; }; } && \
	  grep -E 'DONE|stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/$$target.log || exit 1; \
	done

# The benchmarks: pass, merge and listing, delay scaling; then the whole process against the floor;
# then the tune store's words, encoding time and decoding cycles.
bench: build
	@$(PACKAGES) bench
	./$(BUILD)/bench/bench_picduet
	bench/whole_process.sh $(BUILD) 300
	./$(BUILD)/bench/bench_store $(BUILD)

# The web page: its module built by emscripten and the static site in WEB_BUILD/site (with the
# one-file page picduet.html), served on a loopback address until Ctrl-C.
web: web-site
	node web/serve.mjs $(WEB_BUILD)/site $(WEB_PORT)

web-site:
	@$(PACKAGES) web
	@mkdir -p $(WEB_BUILD)
	@$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DPICDUET_TESTS=OFF \
	  -DPICDUET_BENCH=OFF > $(WEB_BUILD)/configure.log 2>&1 || { cat $(WEB_BUILD)/configure.log; exit 1; }
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target site
	@echo "picduet: the site is $(WEB_BUILD)/site/, the one-file page $(WEB_BUILD)/site/picduet.html"

clean:
	rm -rf build build-sanitize build-fuzz build-bench build-exact build-aarch64 build-windows \
	  build-package build-package-windows build-web
