// libFuzzer target for the scenario reader behind `tavro sim`: any bytes, read
// as a scenario file, either parse or are refused with ContentError (a
// malformed scenario); any other exception is a finding. The scenarios of
// tests/scenarios are its seeds.
#include <string_view>

#include "apps/tavro/sim/scenario.h"
#include "game/launcher/game_operations.h"
#include "platform/engine/content/content_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  static const game::OperationRegistry operations = [] {
    game::OperationRegistry registry;
    game::RegisterGameOperations(registry);
    return registry;
  }();
  try {
    sim::ParseScenario(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", operations);
  } catch (const engine::ContentError&) {
  }
  return 0;
}
