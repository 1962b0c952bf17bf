# The two commands of the README: `make demo` and `make test`.
.PHONY: all deps build demo test bench format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $$(nproc)

demo: build
	@scripts/demo

test: deps
	@scripts/run-tests

bench: build
	@scripts/run-bench

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan
