# The two set-up commands: `make run` and `make test`. Both install what is missing
# (as root), configure with CMake + Ninja and build; nothing is downloaded at build time
# except Debian packages.

PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libncurses-dev \
            libcmark-gfm-dev libcmark-gfm-extensions-dev zlib1g-dev \
            libvterm-dev libbenchmark-dev dpkg-dev strace libutf8proc-dev
# The tools that build and test the readers for other machines (cmake/FolioTargets.cmake):
# the cross compiler, its emulator and the libraries of that machine, installed for it next
# to this machine's. Installed when possible; a machine without them is left out.
TARGET_PACKAGES := g++-aarch64-linux-gnu qemu-user libc6:arm64 libstdc++6:arm64 \
            libncurses-dev:arm64 libgtest-dev:arm64 libvterm-dev:arm64 \
            libcmark-gfm-dev:arm64 libcmark-gfm-extensions-dev:arm64 zlib1g-dev:arm64 \
            libutf8proc-dev:arm64 g++-mingw-w64-x86-64-posix wine wine64
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The builds for other machines run inside this build, with as many jobs.
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
WERROR := $(if $(CI),-DFOLIO_WERROR=ON,)

.PHONY: run test test-sanitize configure build build-sanitize deps deps-targets bench package \
        package-maintainer fuzz clean

# The reader alone (with the guide it carries): the tests and benchmarks wait for `make test`.
run: configure
	cmake --build build -j $(JOBS) --target folio
	./build/folio

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

configure: deps
	cmake --preset default $(WERROR) >/dev/null

build: deps-targets configure
	cmake --build build -j $(JOBS)

build-sanitize: deps
	cmake --preset sanitize $(WERROR) >/dev/null
	cmake --build build-sanitize -j $(JOBS)

# The micro-benchmarks, the terminal benchmark against less and folio-pack's memory (see
# README, Benchmarks): they use the tests' harnesses, so the build has FOLIO_TESTS on.
bench: deps
	@sh tools/deps.sh less time
	cmake --preset default -DFOLIO_TESTS=ON $(WERROR) >/dev/null
	cmake --build build -j $(JOBS)
	cmake --build build --target bench

# The Debian package, built in build-package/ for the prefix /usr (see cmake/FolioPackage.cmake)
# from what it installs: the two programs, the manual pages and the copyright file. Its
# Maintainer: MAINTAINER="Name <address>", else DEBFULLNAME and DEBEMAIL.
MAINTAINER ?=
package: package-maintainer deps deps-targets
	cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DFOLIO_TESTS=OFF "-DFOLIO_DEB_MAINTAINER=$(MAINTAINER)" $(WERROR) >/dev/null
	cmake --build build-package -j $(JOBS) --target folio folio-pack folio_man_pages folio_engines
	cd build-package && cpack -G DEB

# Before anything is built: the check cpack makes of the maintainer.
package-maintainer:
	@cmake "-DCPACK_DEBIAN_PACKAGE_MAINTAINER=$(MAINTAINER)" -DCPACK_PACKAGING_INSTALL_PREFIX=/usr \
	  -DCPACK_FOLIO_CONFIGURED_ENGINE=/usr/bin/folio -P cmake/FolioPackageCheck.cmake

# The fuzzers (clang with libFuzzer) in build-fuzz/, each run for FUZZ_SECONDS on a copy of
# its seed corpus in fuzz/corpus/.
FUZZ_SECONDS ?= 20
FUZZ_TARGETS := key_decode_fuzz viewer_fuzz pack_fuzz extended_fuzz
fuzz: deps
	@sh tools/deps.sh clang libclang-rt-14-dev
	cmake --preset fuzz >/dev/null
	cmake --build build-fuzz --target folio_fuzzers -j $(JOBS)
	sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

deps:
	@sh tools/deps.sh $(PACKAGES)

# Before configuring, which looks for them.
deps-targets: deps
	@sh tools/deps.sh --optional $(TARGET_PACKAGES)

clean:
	rm -rf build build-sanitize build-package build-fuzz
