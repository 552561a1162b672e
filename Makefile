# The two everyday commands: `make demo` and `make test`.
# PRESET picks the CMake preset (default, ci, debug, asan); CI uses "ci".
PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: deps configure build test demo bench clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET)

# A murder match on House, then a deathmatch on the Arena, six bots and two
# rounds each.
demo: build
	$(BUILD_DIR)/apps/tavro/tavro demo --mode Murder --map House --bots 6 --rounds 2
	$(BUILD_DIR)/apps/tavro/tavro demo --mode DeathMatch --map Arena --bots 6 --rounds 2

bench: build
	bash scripts/run-benchmarks.sh $(BUILD_DIR)

clean:
	rm -rf build
