# SPDX-License-Identifier: MIT
SHELL := bash
# make demo   builds the program and runs it on a scratch copy of examples/club
# make check  builds everything and runs every test
# make sanitize  the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# make fuzz   the libFuzzer targets, FUZZ_SECONDS each (needs clang)
# make package  the Debian package; make man-lint checks the manual page
# make bench  times the worst case against a floor program

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all demo check sanitize fuzz package man-lint bench clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -G "Unix Makefiles" $(CMAKE_ARGS)

demo: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target zyl_hi
	@scratch=$$(mktemp -d) && cp examples/club/* "$$scratch" && \
	echo "--- in $$scratch, before:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && \
	echo "--- zyl_hi:" && (cd "$$scratch" && "$(CURDIR)/$(BUILD)/zyl_hi" | tr -d '\r'; \
	    echo "--- exit status $${PIPESTATUS[0]}") && \
	echo "--- after:" && tr -d '\r' <"$$scratch/zyl.hi" | paste - - && rm -rf "$$scratch"

check: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(MAKE) check BUILD=build-sanitize CMAKE_ARGS=-DZYL_SANITIZE=ON

# The Debian package, in $(BUILD).
package: all
	cd $(BUILD) && cpack -G DEB

man-lint:
	@out=$$(groff -ww -z -man doc/zyl_hi.1 2>&1); [ -z "$$out" ] || { echo "$$out"; exit 1; }

bench: all
	bash bench/run.sh $(CURDIR)/$(BUILD)/zyl_hi

FUZZ_SECONDS ?= 20
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -G "Unix Makefiles" -DZYL_FUZZ=ON -DZYL_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash tests/fuzz/run.sh build-fuzz/tests/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-fuzz
