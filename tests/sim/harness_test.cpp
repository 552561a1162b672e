/*
 * Exercises the simulation harness with live simulated devices. One test swaps in edited match
 * content and follows the change to an RPC argument seen on the other device; the other test sets
 * probes by hand and asks Observe whether the devices agree. Results are read back from the
 * harness log or from the Observation.
 */
#include <memory>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "apps/tavro/sim/expectations.h"
#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/launcher/device_setup.h"
#include "game/match/match_enums.h"
#include "game/match/mode_content.h"
#include "game/match/state_probes.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "tests/sim/sim_test_support.h"

namespace tavro::sim {
namespace {

using support::ContentRoot;
using support::RunUntil;

// Scans the events logged for one device. An event without the field yields a null JSON value
// instead of throwing, so it matches only if `value` is null as well.
bool Saw(const Harness& harness, const std::string& dev, const std::string& ev, const nlohmann::json& field,
         const nlohmann::json& value) {
  for (std::size_t i : harness.Log().OfDevice(dev)) {
    const LoggedEvent& event = harness.Log().Events()[i];
    if (event.ev == ev && event.fields.value(field.get<std::string>(), nlohmann::json()) == value) return true;
  }
  return false;
}

TEST(Harness, DevicesPlayWithTheMatchContentTheyAreGiven) {
  spdlog::set_level(spdlog::level::warn);
  // Copies the loaded record, so the edit below touches this test's content only.
  auto edited = std::make_shared<game::MatchContent>(game::LoadGameContent(ContentRoot())->Get<game::MatchContent>());
  for (auto& mode : edited->modes) {
    if (mode.gameType == game::GameType::Murder) mode.timeBeforeRound = 3;
  }
  HarnessOptions options;
  options.contentRoot = ContentRoot();
  options.link = {0.02, 0.0, 0.0};
  options.matchContent = edited;
  Harness harness(options);
  SimDevice& a = harness.AddDevice("A", 0);
  SimDevice& b = harness.AddDevice("B", 1);
  ASSERT_NO_FATAL_FAILURE(support::MeetInRoom(harness, a, b, "Murder", "House"));
  // Waits for the RPC by name first; its argument is checked separately, so a wrong duration shows
  // up as such and not as a timeout.
  RunUntil(
      harness, [&] { return Saw(harness, "B", "rpc", "method", "PhotonStartTimer"); }, 20, "the before-round timer");
  // The timer of the edited record: 3 s, not the shipped 10 s.
  EXPECT_TRUE(Saw(harness, "B", "rpc", "args", nlohmann::json::array({3.0})));
}

TEST(Harness, StateAgreesComparesEveryDeviceThatShowsTheProbe) {
  spdlog::set_level(spdlog::level::warn);
  HarnessOptions options;
  options.contentRoot = ContentRoot();
  Harness harness(options);
  // Adds the device on its first mention and afterwards only sets its probe again, which is how C
  // changes its answer further down. An empty optional means the probe has nothing to show.
  auto show = [&](const char* dev, std::optional<nlohmann::json> state) {
    SimDevice& device = harness.Find(dev) != nullptr ? *harness.Find(dev) : harness.AddDevice(dev, 0);
    game::StateProbes::Of(device.Device()).Set("boxes", [state] { return state; });
  };
  Expectation agrees;
  agrees.kind = ExpectKind::StateAgrees;
  agrees.dev = "A";
  agrees.probe = "boxes";

  show("A", nlohmann::json{{"open", {1, 2}}});
  EXPECT_FALSE(Observe(agrees, harness).holds) << "one device alone proves nothing";
  show("B", nlohmann::json{{"open", {1, 2}}});
  show("C", std::nullopt);
  EXPECT_TRUE(Observe(agrees, harness).holds) << "a device with nothing to show is left out";
  show("C", nlohmann::json{{"open", {2}}});
  // A and B still match, so the disagreement can come only from C, and the detail has to name it.
  const Observation differs = Observe(agrees, harness);
  EXPECT_FALSE(differs.holds);
  EXPECT_NE(differs.detail.find("C shows boxes as"), std::string::npos) << differs.detail;
  // Negation turns the same disagreement into an expectation that holds.
  agrees.negate = true;
  EXPECT_TRUE(Observe(agrees, harness).holds);
}

}  // namespace
}  // namespace tavro::sim
