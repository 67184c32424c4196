# SPDX-License-Identifier: MIT
SHELL := bash
# make demo   builds the program and runs it on a scratch copy of examples/club
# make check  builds everything and runs every test
# make sanitize  the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# make fuzz   the libFuzzer targets, FUZZ_SECONDS each (needs clang)
# make install, make uninstall  (DESTDIR and PREFIX honoured)
# make package  the Debian package; make man-lint checks the manual page
# make tidy   clang-tidy on the sources
# make bench  times the worst case against a floor program
# make windows, windows-check, windows-package  zyl_hi.exe, its tests under wine, its zip

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# What the targets need on a Debian machine; tools/install-missing installs
# whatever is not there yet.
BUILD_PACKAGES := cmake g++
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev

.PHONY: windows windows-check windows-package all demo check sanitize fuzz install uninstall package man-lint tidy bench clean need-build need-test

all: need-build $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

need-build:
	@bash tools/install-missing $(BUILD_PACKAGES)

need-test:
	@bash tools/install-missing $(TEST_PACKAGES)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -G "Unix Makefiles" $(CMAKE_ARGS)

demo: need-build $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target zyl_hi
	@scratch=$$(mktemp -d) && cp examples/club/* "$$scratch" && \
	echo "--- in $$scratch, before:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && \
	echo "--- zyl_hi:" && (cd "$$scratch" && "$(CURDIR)/$(BUILD)/zyl_hi" | tr -d '\r'; \
	    echo "--- exit status $${PIPESTATUS[0]}") && \
	echo "--- after:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && rm -rf "$$scratch"

# GoogleTest must be there before the build is configured, or the test
# program is left out of it.
check: need-test
	$(MAKE) all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(MAKE) check BUILD=build-sanitize CMAKE_ARGS=-DZYL_SANITIZE=ON

# make install and make uninstall honour DESTDIR and PREFIX.
PREFIX ?= /usr/local
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last make install put in place, as cmake recorded it.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do rm -fv "$(DESTDIR)$$file"; done <$(BUILD)/install_manifest.txt
	@rmdir "$(DESTDIR)$(PREFIX)/share/doc/zyl-hi" 2>/dev/null || true
	@rm -f $(BUILD)/install_manifest.txt

# The Debian package, in $(BUILD).
package: all
	cd $(BUILD) && cpack -G DEB

# clang-tidy on every source of the program that this build compiles (the
# Windows platform is built only by make windows), with the checks of
# .clang-tidy; any finding fails.
tidy: need-build
	cmake -S . -B $(BUILD) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@bash tools/install-missing clang-tidy
	clang-tidy -p $(BUILD) --quiet $$(find src -name '*.cpp' ! -name 'windows_*.cpp' | sort)

man-lint:
	@out=$$(groff -ww -z -man doc/zyl_hi.1 2>&1); [ -z "$$out" ] || { echo "$$out"; exit 1; }

bench: all
	bash bench/run.sh $(CURDIR)/$(BUILD)/zyl_hi

FUZZ_SECONDS ?= 20
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -G "Unix Makefiles" -DZYL_FUZZ=ON -DZYL_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash tests/fuzz/run.sh build-fuzz/tests/fuzz $(FUZZ_SECONDS)

# The native Windows program, cross-built with MinGW-w64 and tested under
# wine: one wine server stays up for the whole suite, in a scratch prefix.
WINDOWS_BUILD ?= build-windows
WINDOWS_PACKAGES := cmake g++-mingw-w64-x86-64-posix mingw-w64 wine64 libgtest-dev
WINEPREFIX ?= $(CURDIR)/$(WINDOWS_BUILD)/wineprefix
WINE_ENV := WINEPREFIX=$(WINEPREFIX) WINEDEBUG=-all

$(WINDOWS_BUILD)/Makefile:
	cmake -S . -B $(WINDOWS_BUILD) -G "Unix Makefiles" \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake

windows:
	@bash tools/install-missing $(filter-out wine64,$(WINDOWS_PACKAGES))
	$(MAKE) $(WINDOWS_BUILD)/Makefile
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target zyl_hi

# Wine's own background programs start with the server, apart from the
# tests, so that they hold none of the tests' output open.
windows-check:
	@bash tools/install-missing $(WINDOWS_PACKAGES)
	$(MAKE) $(WINDOWS_BUILD)/Makefile
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@mkdir -p $(WINEPREFIX)
	@$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1
	@$(WINE_ENV) wine wineboot </dev/null >/dev/null 2>&1
	cd $(WINDOWS_BUILD) && $(WINE_ENV) ctest --output-on-failure; \
	    status=$$?; $(WINE_ENV) wineserver -k; exit $$status

windows-package: windows
	cd $(WINDOWS_BUILD) && cpack -G ZIP

clean:
	rm -rf build build-sanitize build-fuzz build-windows
