# SPDX-License-Identifier: MIT
SHELL := bash
# make demo   builds the program and runs it on a scratch copy of examples/club
# make check  builds everything and runs every test
# make sanitize  the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# make portable-check  the same tests on a platform of POSIX.1-2008 calls alone
# make fuzz   the libFuzzer targets, FUZZ_SECONDS each (needs clang)
# make install, make uninstall  (DESTDIR and PREFIX honoured)
# make package  the Debian package; make man-lint checks the manual page
# make tidy   clang-tidy on the sources
# make bench  times the worst case against a floor program
# make windows, windows-check, windows-package  zyl_hi.exe, its tests under wine, its zip
# make arm64, arm64-check, arm64-package  the same for 64-bit ARM, tests under qemu-user
# make armhf, armhf-check, armhf-package  the same for 32-bit ARMv7
# make release  the source tarball, the packages and the zip in dist/, with SHA256SUMS
#
# Each build is a preset of CMakePresets.json (default, sanitize, fuzz,
# windows, arm64, armhf) in the preset's directory (build, build-NAME).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
VERSION := $(shell sed -n 's/^project(zyl_hi VERSION \([0-9.]*\).*)$$/\1/p' CMakeLists.txt)
# What the targets need on a Debian machine; tools/install-missing installs
# whatever is not there yet.
BUILD_PACKAGES := cmake g++
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev strace
INSTALL_MISSING := bash tools/install-missing

# Configuring again is cheap and finds what was installed since the last
# time (GoogleTest after make demo), so every target configures first.
configure = cmake --preset $(1) --log-level=WARNING $(2)
build = cmake --build --preset $(1) -j $(JOBS)
run_tests = ctest --preset $(1) -j $(JOBS)

.PHONY: all demo check sanitize portable-check fuzz install uninstall package man-lint tidy bench clean \
        windows windows-check windows-package arm64 arm64-check arm64-package \
        armhf armhf-check armhf-package release

all:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES)
	$(call configure,default)
	$(call build,default)

demo:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES)
	$(call configure,default)
	$(call build,default) --target zyl_hi
	@scratch=$$(mktemp -d) && cp examples/club/* "$$scratch" && \
	echo "--- in $$scratch, before:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && \
	echo "--- zyl_hi:" && (cd "$$scratch" && "$(CURDIR)/build/zyl_hi" | tr -d '\r'; \
	    echo "--- exit status $${PIPESTATUS[0]}") && \
	echo "--- after:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && rm -rf "$$scratch"

check:
	@$(INSTALL_MISSING) $(TEST_PACKAGES)
	$(call configure,default)
	$(call build,default)
	$(call run_tests,default)

sanitize:
	@$(INSTALL_MISSING) $(TEST_PACKAGES)
	$(call configure,sanitize)
	$(call build,sanitize)
	$(call run_tests,sanitize)

# The portable form of the POSIX platform, and a look at its objects: none
# may call what only Linux has.
LINUX_ONLY_CALLS := getdents64 timer_create timer_settime syscall statx renameat2 pipe2 dup3 \
                    signalfd epoll inotify memfd
portable-check:
	@$(INSTALL_MISSING) $(TEST_PACKAGES)
	$(call configure,portable)
	$(call build,portable)
	@found=$$(nm -u build-portable/CMakeFiles/zyl_platform.dir/src/platform/*.o | \
	    grep -wE "($$(echo $(LINUX_ONLY_CALLS) | tr " " "|"))[a-z0-9_]*" || true); \
	if [ -n "$$found" ]; then echo "Linux-only calls in the portable platform:"; echo "$$found"; exit 1; fi
	$(call run_tests,portable)

# The fuzz test runs every target FUZZ_SECONDS on its seed corpus.
FUZZ_SECONDS ?= 20
fuzz:
	@$(INSTALL_MISSING) cmake clang libclang-rt-14-dev
	$(call configure,fuzz,-DZYL_FUZZ_SECONDS=$(FUZZ_SECONDS))
	$(call build,fuzz)
	ctest --preset fuzz

# make install and make uninstall honour DESTDIR and PREFIX.
PREFIX ?= /usr/local
install: all
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last make install put in place, as cmake recorded it.
uninstall:
	@test -f build/install_manifest.txt || { echo "nothing installed from build"; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do rm -fv "$(DESTDIR)$$file"; done <build/install_manifest.txt
	@rmdir "$(DESTDIR)$(PREFIX)/share/doc/zyl-hi" 2>/dev/null || true
	@rm -f build/install_manifest.txt

# The Debian package, in build/.
package: all
	cpack --preset default

# clang-tidy on every source of the program that this build compiles (the
# Windows platform is built only by make windows), with the checks of
# .clang-tidy; any finding fails.
tidy:
	@$(INSTALL_MISSING) $(BUILD_PACKAGES) clang-tidy
	$(call configure,default)
	clang-tidy -p build --quiet $$(find src -name '*.cpp' ! -name 'windows_*.cpp' | sort)

man-lint:
	@out=$$(groff -ww -z -man doc/zyl_hi.1 2>&1); [ -z "$$out" ] || { echo "$$out"; exit 1; }

bench: all
	bash bench/run.sh $(CURDIR)/build/zyl_hi

# The native Windows program, cross-built with MinGW-w64 and tested under
# wine: one wine server stays up for the whole suite, in the scratch prefix
# that the test preset names.
WINDOWS_PACKAGES := cmake g++-mingw-w64-x86-64-posix mingw-w64 libgtest-dev
WINE_ENV := WINEPREFIX=$(CURDIR)/build-windows/wineprefix WINEDEBUG=-all

windows:
	@$(INSTALL_MISSING) $(WINDOWS_PACKAGES)
	$(call configure,windows)
	$(call build,windows) --target zyl_hi

# Wine's own background programs start with the server, apart from the
# tests, so that they hold none of the tests' output open.
windows-check:
	@$(INSTALL_MISSING) $(WINDOWS_PACKAGES) wine64
	$(call configure,windows)
	$(call build,windows)
	@mkdir -p build-windows/wineprefix
	@$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1
	@$(WINE_ENV) wine wineboot </dev/null >/dev/null 2>&1
	ctest --preset windows; status=$$?; $(WINE_ENV) wineserver -k; exit $$status

windows-package: windows
	cpack --preset windows

# Linux on ARM boards, cross-built with Debian's cross compilers, linked
# statically and tested under qemu-user.
ARM64_PACKAGES := cmake g++-aarch64-linux-gnu libgtest-dev
ARMHF_PACKAGES := cmake g++-arm-linux-gnueabihf libgtest-dev

arm64:
	@$(INSTALL_MISSING) $(ARM64_PACKAGES)
	$(call configure,arm64)
	$(call build,arm64) --target zyl_hi

arm64-check:
	@$(INSTALL_MISSING) $(ARM64_PACKAGES) qemu-user
	$(call configure,arm64)
	$(call build,arm64)
	$(call run_tests,arm64)

arm64-package: arm64
	cpack --preset arm64

armhf:
	@$(INSTALL_MISSING) $(ARMHF_PACKAGES)
	$(call configure,armhf)
	$(call build,armhf) --target zyl_hi

armhf-check:
	@$(INSTALL_MISSING) $(ARMHF_PACKAGES) qemu-user
	$(call configure,armhf)
	$(call build,armhf)
	$(call run_tests,armhf)

armhf-package: armhf
	cpack --preset armhf

# The source tarball is what git holds at HEAD, so the tree must be
# committed; unpacked alone, outside this tree, it must pass make check
# before anything else lands in dist/.
RELEASE := zyl-hi-$(VERSION)
release:
	@[ -z "$$(git status --porcelain)" ] || \
	    { echo "release: commit the changes first:"; git status --short; exit 1; }
	rm -rf dist && mkdir dist
	git archive --format=tar.gz --prefix=$(RELEASE)/ -o dist/$(RELEASE).tar.gz HEAD
	@unpacked=$$(mktemp -d) && tar -xzf dist/$(RELEASE).tar.gz -C "$$unpacked" && \
	echo "release: make check in $$unpacked/$(RELEASE)" && \
	$(MAKE) -C "$$unpacked/$(RELEASE)" check JOBS=$(JOBS); \
	status=$$?; rm -rf "$$unpacked"; \
	[ $$status = 0 ] || { echo "release: the tarball fails make check"; rm -f dist/$(RELEASE).tar.gz; exit 1; }
	$(MAKE) package arm64-package armhf-package windows-package
	cp build/zyl-hi_$(VERSION)_amd64.deb build-arm64/zyl-hi_$(VERSION)_arm64.deb \
	    build-armhf/zyl-hi_$(VERSION)_armhf.deb build-windows/zyl_hi-$(VERSION)-windows-x64.zip dist/
	cd dist && sha256sum -- * >SHA256SUMS && cat SHA256SUMS

clean:
	rm -rf build build-sanitize build-fuzz build-windows build-arm64 build-armhf dist
