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

# Six bots play two rounds of each mode with rules of its own, each on its
# first map, then watch adverts in a gifts-farming room for a minute and a
# half and talk in a chatting room for a minute.
DEMO_MODES := Murder DeathMatch TDM HideAndSeek HungerGames ArmsRace Juggernaut TTT
demo: build
	for mode in $(DEMO_MODES); do $(BUILD_DIR)/apps/tavro/tavro demo --mode $$mode --bots 6 --rounds 2 || exit 1; done
	$(BUILD_DIR)/apps/tavro/tavro demo --mode GiftsFarming --bots 6 --seconds 90
	$(BUILD_DIR)/apps/tavro/tavro demo --mode JustChatting --bots 6 --seconds 60

bench: build
	bash scripts/run-benchmarks.sh $(BUILD_DIR)

clean:
	rm -rf build
