# The two set-up commands: `make run` and `make test`. Both install what is missing
# (as root), configure with CMake + Ninja and build; nothing is downloaded at build time
# except Debian packages.

PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libncurses-dev \
            libvterm-dev libbenchmark-dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),-DFOLIO_WERROR=ON,)

.PHONY: run test test-sanitize build build-sanitize deps bench clean

run: build
	./build/folio

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

build: deps
	cmake --preset default $(WERROR) >/dev/null
	cmake --build build -j $(JOBS)

build-sanitize: deps
	cmake --preset sanitize $(WERROR) >/dev/null
	cmake --build build-sanitize -j $(JOBS)

bench: build
	cmake --build build --target bench -j $(JOBS)

deps:
	@sh tools/deps.sh $(PACKAGES)

clean:
	rm -rf build build-sanitize
