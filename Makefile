# SPDX-License-Identifier: MIT
SHELL := bash
# make help lists the targets. Each build is a preset of CMakePresets.json
# in the preset's directory (build, build-NAME); a release configures its
# own folders afresh, in build-release/.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
VERSION := $(shell sed -n 's/^project(zyl_hi VERSION \([0-9.]*\).*)$$/\1/p' CMakeLists.txt)
# What a release takes from its commit: the time every file of it carries
# and who answers for the packages (DEBFULLNAME and DEBEMAIL when given,
# else the commit's author). In an unpacked release tarball, with no git,
# the file that the tarball brought says the same.
RELEASE_FACTS := packaging/release-facts
ifneq ($(wildcard $(RELEASE_FACTS)),)
include $(RELEASE_FACTS)
IN_GIT :=
else
IN_GIT := $(shell [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ] && echo yes)
ifeq ($(IN_GIT),yes)
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct)
DEBFULLNAME ?= $(shell git log -1 --format=%an)
DEBEMAIL ?= $(shell git log -1 --format=%ae)
endif
endif
export SOURCE_DATE_EPOCH DEBFULLNAME DEBEMAIL
# What the targets need on a Debian machine; tools/install-missing installs
# whatever is not there yet. CC=clang CXX=clang++ builds with clang (in a
# build folder configured for the first time).
BUILD_PACKAGES := cmake g++ $(if $(findstring clang,$(CXX)),clang)
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev strace acl
INSTALL_MISSING := bash tools/install-missing

# Configuring again is cheap and finds what was installed since the last
# time (GoogleTest after make demo), so every target configures first.
configure = cmake --preset $(1) --log-level=WARNING $(2)
build = cmake --build --preset $(1) -j $(JOBS)
run_tests = ctest --preset $(1) -j $(JOBS)

.DEFAULT_GOAL := all
.PHONY: help all demo check sanitize portable-check musl-check mac-check fuzz install install-strip uninstall package man-lint tidy bench clean \
        windows windows-check windows-package arm64 arm64-check arm64-package \
        armhf armhf-check armhf-package packages release release-compare

## help: this list of targets
help:
	@sed -n 's/^## \([^:]*\): /\1\t/p' $(MAKEFILE_LIST) | expand -t 22

## all: the program and its tests (build/)
all:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES)
	$(call configure,default)
	$(call build,default)

## demo: build the program and run it on a scratch copy of examples/club
demo:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES)
	$(call configure,default)
	$(call build,default) --target zyl_hi
	@scratch=$$(mktemp -d) && cp examples/club/* "$$scratch" && \
	echo "--- in $$scratch, before:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && \
	echo "--- zyl_hi:" && (cd "$$scratch" && "$(CURDIR)/build/zyl_hi" | tr -d '\r'; \
	    echo "--- exit status $${PIPESTATUS[0]}") && \
	echo "--- after:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && rm -rf "$$scratch"

## check: build everything and run every test
check:
	@$(INSTALL_MISSING) $(TEST_PACKAGES)
	$(call configure,default)
	$(call build,default)
	$(call run_tests,default)

## sanitize: the tests under AddressSanitizer and UndefinedBehaviorSanitizer
sanitize:
	@$(INSTALL_MISSING) $(TEST_PACKAGES)
	$(call configure,sanitize)
	$(call build,sanitize)
	$(call run_tests,sanitize)

# The portable form of the POSIX platform, and a look at its objects: none
# may call what only Linux has.
LINUX_ONLY_CALLS := getdents64 timer_create timer_settime syscall statx renameat2 pipe2 dup3 \
                    signalfd epoll inotify memfd fgetxattr fsetxattr fremovexattr
## portable-check: the tests on a POSIX platform of POSIX.1-2008 calls alone
portable-check:
	@$(INSTALL_MISSING) $(TEST_PACKAGES)
	$(call configure,portable)
	$(call build,portable)
	@found=$$(nm -u build-portable/CMakeFiles/zyl_platform.dir/src/platform/*.o | \
	    grep -wE "($$(echo $(LINUX_ONLY_CALLS) | tr " " "|"))[a-z0-9_]*" || true); \
	if [ -n "$$found" ]; then echo "Linux-only calls in the portable platform:"; echo "$$found"; exit 1; fi
	$(call run_tests,portable)

# The portable build for musl and for macOS, with the Zig toolchain's clang,
# which tools/install-zig brings from the npm registry into ZIG_HOME. Where
# it cannot be had, these targets say so and are skipped.
ZIG_HOME ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/zyl_hi/zig
# $(call with_zig,COMMANDS): the commands, once the toolchain is there.
with_zig = bash tools/install-zig "$(ZIG_HOME)"; status=$$?; \
    if [ $$status = 77 ]; then echo "$@: skipped: no Zig toolchain on this machine"; \
    elif [ $$status != 0 ]; then exit $$status; else $(1); fi
zig_configure = $(call configure,$(1),-DZYL_ZIG_HOME="$(ZIG_HOME)")

## musl-check: every test of the portable build, static on musl (build-musl/)
musl-check:
	@$(INSTALL_MISSING) cmake googletest strace acl
	@$(call with_zig,$(call zig_configure,musl) && $(call build,musl) && $(call run_tests,musl))

# Compiled and linked, not run: there is no Mac to run them on. file(1)
# says arm64 for what Zig calls aarch64.
## mac-check: the portable program linked for macOS on Intel and on Apple silicon
mac-check:
	@$(INSTALL_MISSING) cmake file
	@$(call with_zig,for arch in x86_64 aarch64; do \
	    $(call zig_configure,mac-$$arch) && $(call build,mac-$$arch) --target zyl_hi || exit 1; \
	    seen=$$(file -b build-mac-$$arch/zyl_hi); echo "build-mac-$$arch/zyl_hi: $$seen"; \
	    [[ $$seen = "Mach-O 64-bit $${arch/aarch64/arm64} executable"* ]] || \
	        { echo "$@: expected a Mach-O program for $$arch"; exit 1; }; done)

# The fuzz test runs every target FUZZ_SECONDS on its seed corpus.
FUZZ_SECONDS ?= 20
## fuzz: the libFuzzer targets, FUZZ_SECONDS each (clang)
fuzz:
	@$(INSTALL_MISSING) cmake clang libclang-rt-14-dev
	$(call configure,fuzz,-DZYL_FUZZ_SECONDS=$(FUZZ_SECONDS))
	$(call build,fuzz)
	ctest --preset fuzz

# make install, make install-strip and make uninstall honour DESTDIR and
# PREFIX; install notes the files and the folders it made, which uninstall
# removes again. As GNU has it, make install leaves the program as built
# (with its debugging information) and make install-strip strips it.
PREFIX ?= /usr/local
## install: the program, its manual page and its documents under PREFIX
## install-strip: make install with the program stripped of its symbols and debugging information
install install-strip:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES)
	$(call configure,default)
	$(call build,default) --target zyl_hi compressed_docs
	bash tools/install-tree $@ build "$(DESTDIR)" "$(PREFIX)"

## uninstall: remove what make install put there, its folders included
uninstall:
	bash tools/install-tree uninstall build "$(DESTDIR)" "$(PREFIX)"

# A package is made of the program and its pages alone: the tests are not
# built for it.
package_of = $(call configure,$(1)) && $(call build,$(1)) --target zyl_hi $(2) && mkdir -p $(3)
## package: the Debian package for amd64, in build/
package:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES) dpkg-dev
	$(call package_of,default,compressed_docs,build)
	bash packaging/deb.sh build build

## tidy: clang-tidy on the sources, any finding fails
# clang-tidy on every source of the program that this build compiles (the
# Windows platform is built only by make windows), with the checks of
# .clang-tidy.
tidy:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES) clang-tidy
	$(call configure,default)
	clang-tidy -p build --quiet $$(find src -name '*.cpp' ! -name 'windows_*.cpp' | sort)

## man-lint: check the manual page with groff
man-lint:
	@out=$$(groff -ww -z -man doc/zyl_hi.1 2>&1); [ -z "$$out" ] || { echo "$$out"; exit 1; }

## bench: time the worst case against its three floors
bench: all
	bash bench/run.sh $(CURDIR)/build/zyl_hi

# The native Windows program, cross-built with MinGW-w64 and tested under
# wine: one wine server stays up for the whole suite, in the scratch prefix
# that the test preset names.
WINDOWS_PACKAGES := cmake g++-mingw-w64-x86-64-posix mingw-w64 libgtest-dev
WINE_ENV := WINEPREFIX=$(CURDIR)/build-windows/wineprefix WINEDEBUG=-all

## windows: zyl_hi.exe for 64-bit Windows, cross-built (build-windows/)
windows:
	@$(INSTALL_MISSING) $(WINDOWS_PACKAGES)
	$(call configure,windows)
	$(call build,windows) --target zyl_hi

## windows-check: the Windows program and its tests under wine
# Wine's own background programs start with the server, apart from the
# tests, so that they hold none of the tests' output open.
windows-check:
	@$(INSTALL_MISSING) $(WINDOWS_PACKAGES) wine64 zip unzip
	$(call configure,windows)
	$(call build,windows)
	@mkdir -p build-windows/wineprefix
	@$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1
	@$(WINE_ENV) wine wineboot </dev/null >/dev/null 2>&1
	ctest --preset windows; status=$$?; $(WINE_ENV) wineserver -k; exit $$status

## windows-package: the zip for Windows users, in build-windows/
windows-package:
	@$(INSTALL_MISSING) $(WINDOWS_PACKAGES) zip
	$(call package_of,windows,,build-windows)
	bash packaging/zip.sh build-windows build-windows

# Linux on ARM boards, cross-built with Debian's cross compilers, linked
# statically and tested under qemu-user. arm64: Raspberry Pi 3, 4, 5 and
# Zero 2 W with a 64-bit system. armhf: every Raspberry Pi with a 32-bit
# system, the ARMv6 boards (Pi 1, Zero, Zero W) included, built with the
# armel compiler for ARMv6 (see cmake/arm-linux-gnueabi.cmake).
ARM64_PACKAGES := cmake g++-aarch64-linux-gnu libgtest-dev
ARMHF_PACKAGES := cmake g++-arm-linux-gnueabi libgtest-dev

## arm64: the program for 64-bit ARM (build-arm64/)
arm64:
	@$(INSTALL_MISSING) $(ARM64_PACKAGES)
	$(call configure,arm64)
	$(call build,arm64) --target zyl_hi

## arm64-check: the arm64 program and its tests under qemu-user
arm64-check:
	@$(INSTALL_MISSING) $(ARM64_PACKAGES) qemu-user
	$(call configure,arm64)
	$(call build,arm64)
	$(call run_tests,arm64)

## arm64-package: the Debian package for arm64, in build-arm64/
arm64-package:
	@$(INSTALL_MISSING) $(ARM64_PACKAGES) dpkg-dev
	$(call package_of,arm64,compressed_docs,build-arm64)
	bash packaging/deb.sh build-arm64 build-arm64

## armhf: the program for every 32-bit Raspberry Pi, ARMv6 up (build-armhf/)
armhf:
	@$(INSTALL_MISSING) $(ARMHF_PACKAGES)
	$(call configure,armhf)
	$(call build,armhf) --target zyl_hi

## armhf-check: every test on an ARM1176 under qemu-user, the cases on a Cortex-A7 too
armhf-check:
	@$(INSTALL_MISSING) $(ARMHF_PACKAGES) qemu-user
	$(call configure,armhf)
	$(call build,armhf)
	$(call run_tests,armhf)

## armhf-package: the Debian package for 32-bit ARM (armhf), in build-armhf/
armhf-package:
	@$(INSTALL_MISSING) $(ARMHF_PACKAGES) dpkg-dev
	$(call package_of,armhf,compressed_docs,build-armhf)
	bash packaging/deb.sh build-armhf build-armhf

# The release's packages and zip, each from a build folder configured
# afresh for it, without the tests, into DIST.
DIST ?= dist
RELEASE_PRESETS := release-amd64 release-arm64 release-armhf release-windows
## packages: the three .debs and the zip from fresh folders (build-release/) into DIST
packages:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES) $(ARM64_PACKAGES) $(ARMHF_PACKAGES) $(WINDOWS_PACKAGES) \
	    dpkg-dev zip
	rm -rf build-release && mkdir -p "$(DIST)"
	$(foreach preset,$(RELEASE_PRESETS),\
	    $(call configure,$(preset),--fresh) && \
	    $(call build,$(preset)) --target zyl_hi $(if $(findstring windows,$(preset)),,compressed_docs) && \
	    bash packaging/$(if $(findstring windows,$(preset)),zip,deb).sh build-release/$(preset:release-%=%) "$(DIST)" &&) true

# A release: the source tarball of HEAD, its files 0644 and its folders and
# scripts 0755 whatever the umask, which carries the commit's time and the
# maintainer in packaging/release-facts; unpacked alone, outside
# this tree, it must pass make check, and the packages and the zip are made
# there, from the tarball, with no git. In an unpacked tarball make release
# does the same from its own files (it cannot make the tarball again).
RELEASE := zyl-hi-$(VERSION)
FACTS := SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)\nDEBFULLNAME=$(DEBFULLNAME)\nDEBEMAIL=$(DEBEMAIL)\n
## release: the source tarball, the packages and the zip in dist/, with SHA256SUMS
# The tests a release runs in its unpacked tarball before it packages; the
# second release of release-compare builds the same commit and skips them.
RELEASE_TESTS ?= check
release:
ifeq ($(IN_GIT),yes)
	@[ -z "$$(git status --porcelain)" ] || \
	    { echo "release: commit the changes first:"; git status --short; exit 1; }
	rm -rf dist && mkdir dist
	git -c tar.umask=0022 archive --format=tar --prefix=$(RELEASE)/ \
	    --add-virtual-file=$(RELEASE)/$(RELEASE_FACTS):"$$(printf '$(FACTS)')"$$'\n' HEAD | gzip -9 -n >dist/$(RELEASE).tar.gz
	@unpacked=$$(mktemp -d) && chmod 755 "$$unpacked" && tar -xzf dist/$(RELEASE).tar.gz -C "$$unpacked" && \
	echo "release: make $(RELEASE_TESTS) packages in $$unpacked/$(RELEASE)" && \
	env -u SOURCE_DATE_EPOCH -u DEBFULLNAME -u DEBEMAIL \
	    $(MAKE) -C "$$unpacked/$(RELEASE)" $(RELEASE_TESTS) packages JOBS=$(JOBS) DIST="$(CURDIR)/dist"; \
	status=$$?; rm -rf "$$unpacked"; \
	[ $$status = 0 ] || { echo "release: the tarball fails make check or make packages"; rm -rf dist; exit 1; }
else
	rm -rf dist && mkdir dist
	$(MAKE) check packages JOBS=$(JOBS) DIST="$(CURDIR)/dist"
endif
	cd dist && sha256sum -- * >SHA256SUMS && cat SHA256SUMS

## release-compare: a second release from a clone elsewhere, umask 002, compared byte for byte
release-compare:
	(umask 022 && $(MAKE) release JOBS=$(JOBS))
	@other=$$(mktemp -d) && chmod 755 "$$other" && git clone -q --no-checkout . "$$other/zyl-hi" && \
	git -C "$$other/zyl-hi" checkout -q --detach HEAD && \
	(umask 002 && $(MAKE) -C "$$other/zyl-hi" release RELEASE_TESTS= JOBS=$(JOBS)) >"$$other/log" 2>&1 || \
	    { tail -n 30 "$$other/log"; rm -rf "$$other"; exit 1; }; \
	echo "release-compare: the second release, in $$other/zyl-hi:" && cat "$$other/zyl-hi/dist/SHA256SUMS" && \
	if diff dist/SHA256SUMS "$$other/zyl-hi/dist/SHA256SUMS" && \
	    for file in dist/*; do cmp "$$file" "$$other/zyl-hi/$$file" || exit 1; done; then \
	    echo "release-compare: both releases are the same, byte for byte"; status=0; \
	else echo "release-compare: the releases differ"; status=1; fi; rm -rf "$$other"; exit $$status

## clean: remove every build folder and dist/
clean:
	rm -rf build build-sanitize build-portable build-musl build-mac-x86_64 build-mac-aarch64 build-fuzz build-windows build-arm64 build-armhf build-release dist
