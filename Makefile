# Two entry points: `make run` builds and starts the application, `make test` builds and runs every
# test. Both install what they need first (`make run` only what the application needs); DEPS=none
# skips that step where scripts/install-deps.sh does not know the system.
BUILD ?= build
BUILD_ASAN ?= build-asan
JOBS ?= $(shell nproc)

BUILD_RELEASE ?= build-release
BUILD_FUZZ ?= build-fuzz
BUILD_PACKAGE ?= build-package
FUZZ_SECONDS ?= 25

# Warnings are errors on the releases CI tests (their compilers are the ones the tree is kept clean
# under); elsewhere CMakeLists.txt decides by the compiler's version.
RELEASE := $(shell . /etc/os-release 2>/dev/null && echo "$$ID-$$VERSION_ID")
WERROR := $(if $(filter debian-12 debian-13,$(RELEASE)),-DVELQUIST_WERROR=ON)

.PHONY: deps deps-run build run test build-asan test-asan build-release fuzz bench package check-package clean

deps:
ifneq ($(DEPS),none)
	@scripts/install-deps.sh test
endif

deps-run:
ifneq ($(DEPS),none)
	@scripts/install-deps.sh run
endif

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUIST_TESTS=ON $(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# Only the two programs and what they load at run time (sounds, icons, the character pack); a first
# build here leaves the tests out, whose libraries `make run` does not install.
run: deps-run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUIST_TESTS=OFF $(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target velquist quorvel
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display found: running Velquist on a virtual display (Xvfb)."; \
		xvfb-run -a $(BUILD)/src/velquist $(ARGS); \
	else \
		$(BUILD)/src/velquist $(ARGS); \
	fi

# SANITIZE=ON runs the tests built with AddressSanitizer and UBSan instead, as `make test-asan` does
# (CI on fewer than 4 cores, where one build of the tests has to serve both).
SANITIZE ?= OFF
ifeq ($(SANITIZE),ON)
test: test-asan
else
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
endif

# The sanitizer build compiles each test program's sources in batches, several to a compiler run
# (about a third of the processor time); UNITY_TESTS=OFF compiles them one by one as `make test` does.
UNITY_TESTS ?= ON
$(BUILD_ASAN)/build.ninja: | deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUIST_SANITIZE=ON \
		-DVELQUIST_UNITY_TESTS=$(UNITY_TESTS) $(WERROR)

build-asan: deps $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)

test-asan: build-asan
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

# The whole tree (application, tools, benchmarks, tests) as it is measured: optimisation brings
# warnings of its own, and they are errors too. Built, not run. RELEASE_TESTS=OFF leaves the tests
# out (CI on two cores, which builds and runs them in the Debug and sanitizer builds).
RELEASE_TESTS ?= ON
$(BUILD_RELEASE)/build.ninja: | deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUIST_BENCH=ON -DVELQUIST_TESTS=$(RELEASE_TESTS) $(WERROR)

build-release: deps $(BUILD_RELEASE)/build.ninja
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

# libFuzzer targets, built with clang under ASan and UBSan, each run for FUZZ_SECONDS.
$(BUILD_FUZZ)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQUIST_FUZZ=ON -DVELQUIST_TESTS=OFF $(WERROR)

fuzz: deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) --target fuzzers -j $(JOBS)
	fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUIST_BENCH=ON -DVELQUIST_TESTS=OFF $(WERROR)
	cmake --build build-bench -j $(JOBS)
	bench/run-all.sh build-bench

# A Debian package of a Release build: $(BUILD_PACKAGE)/velquist_<version>_<arch>.deb.
# MAINTAINER="Name <address>" sets the package's Maintainer field.
package: deps
	cmake -S . -B $(BUILD_PACKAGE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUIST_TESTS=OFF $(WERROR) \
		$(if $(MAINTAINER),"-DVELQUIST_MAINTAINER=$(MAINTAINER)")
	cmake --build $(BUILD_PACKAGE) -j $(JOBS) --target package

# The package as Debian and the desktops check it: lintian, the desktop entry, the metainfo, the
# manual pages.
check-package: package
	scripts/check-package.sh $(BUILD_PACKAGE)/velquist_*.deb

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_RELEASE) $(BUILD_FUZZ) $(BUILD_PACKAGE) build-bench
