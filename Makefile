# The two commands of the README: `make demo` and `make test`.
.PHONY: all deps configure build demo test bench fuzz format style package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build build -j $$(nproc)

# The demo needs only the library, the simulator and the CLI.
demo: configure
	@cmake --build build -j $$(nproc) --target torv-sim torv-cli
	@scripts/demo

test: deps
	@scripts/run-tests

bench: build
	@scripts/run-bench

# Every fuzz target for FUZZ_SECONDS each (FUZZ_TARGETS picks some).
fuzz: deps
	@scripts/fuzz

# The .deb (CPack) in build/package/.
package: build
	@cmake --build build --target package

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# What make test checks first: format, clang-tidy, the layers' includes.
style: configure
	@scripts/check-style build

clean:
	rm -rf build build-asan build-tsan build-fuzz
