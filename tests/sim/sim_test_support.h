#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/launcher/game_operations.h"

namespace tavro::sim::support {

// The repository top (TAVRO_SOURCE_DIR, or the tree the tests were built from).
std::filesystem::path SourceDir();
std::filesystem::path ContentRoot();

// The game's operations, registered once for all tests.
const game::OperationRegistry& Operations();

// Steps the harness until `done` holds; a fatal failure naming `what` after `timeout` seconds.
void RunUntil(Harness& harness, const std::function<bool()>& done, double timeout, const char* what);

// Signs both devices up, waits until both reach the master, then `a` creates room
// "R" with the mode and map and `b` joins it. Wrap in ASSERT_NO_FATAL_FAILURE.
void MeetInRoom(Harness& harness, SimDevice& a, SimDevice& b, const std::string& mode, const std::string& map);

}  // namespace tavro::sim::support
