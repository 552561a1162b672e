/*
 * Shared helpers for the simulation tests: they locate the content folder, build the operation
 * registry and step a harness until something has happened. MeetInRoom is built on RunUntil, and
 * both report trouble as fatal GoogleTest failures, which end only the function they occur in.
 */
#include "tests/sim/sim_test_support.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "game/match/match_room.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim::support {

std::filesystem::path SourceDir() {
  const char* root = std::getenv("TAVRO_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : TAVRO_SOURCE_DIR_FALLBACK);
}

std::filesystem::path ContentRoot() { return SourceDir() / "content"; }

const game::OperationRegistry& Operations() {
  // Filled by the lambda on the first call and kept until the process ends, so references to it
  // stay valid in every test.
  static const game::OperationRegistry registry = [] {
    game::OperationRegistry r;
    game::RegisterGameOperations(r);
    return r;
  }();
  return registry;
}

void RunUntil(Harness& harness, const std::function<bool()>& done, double timeout, const char* what) {
  // The limit is counted on the harness clock, not on the machine's.
  const double end = harness.Now() + timeout;
  while (!done()) {
    ASSERT_LT(harness.Now(), end) << "not reached within " << timeout << " s: " << what;
    harness.Step();
  }
}

void MeetInRoom(Harness& harness, SimDevice& a, SimDevice& b, const std::string& mode, const std::string& map) {
  a.SignUpAutomatically();
  b.SignUpAutomatically();
  const auto connected = [](SimDevice& d) { return d.Realtime().State() == realtime::ClientState::ConnectedToMaster; };
  ASSERT_NO_FATAL_FAILURE(RunUntil(
      harness, [&] { return connected(a) && connected(b); }, 5, "both devices connected"));
  game::MatchRoomOptions room;
  room.gameMode = mode;
  room.mapName = map;
  {
    // A's scope closes with this block, before the harness steps again and before B's scope opens.
    engine::Device::Scope scope(a.Device());
    ASSERT_TRUE(a.Device().Get<game::MatchRooms>().CreateRoom("R", room));
  }
  ASSERT_NO_FATAL_FAILURE(RunUntil(
      harness, [&] { return a.Realtime().InRoom(); }, 5, "A in the room"));
  // B asks only once A is in the room, because "R" must exist by then. Just the request is checked
  // here: B may still be on its way in when this returns.
  engine::Device::Scope scope(b.Device());
  ASSERT_TRUE(b.Device().Get<game::MatchRooms>().JoinRoom("R"));
}

}  // namespace tavro::sim::support
