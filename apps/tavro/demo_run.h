#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/tavro/demo_summary.h"
#include "apps/tavro/sim/connected_services.h"
#include "apps/tavro/sim/event_log.h"

namespace tavro::sim {
class Harness;
}

namespace tavro::app {

// The demo's bots, in the order they arrive; the first creates the room.
inline constexpr int kMaxDemoBots = 10;

struct DemoOptions {
  std::filesystem::path contentDir = "content";
  std::string mode = "Murder";     // a GameType name
  std::optional<std::string> map;  // none: the mode's first map
  int bots = 5;
  int rounds = 2;                 // stop once this many rounds have ended...
  std::optional<double> seconds;  // ...or after this much game time (none: enough for the rounds)
  std::uint32_t seed = 7;
  float skill = 0.5f;                  // how well the bots play, 0..1
  std::optional<std::string> logPath;  // the full event log, one JSON object per line
  std::optional<sim::ConnectTargets> connect;
};

// What the demo is about to play, settled from the options and the content.
struct DemoPlan {
  std::string mode;
  std::string map;
  int rounds = 0;
  double seconds = 0.0;
  std::vector<std::string> bots;

  // The device whose view carries the shared feed: the room's creator.
  [[nodiscard]] const std::string& Observer() const { return bots.front(); }
};

struct DemoReport {
  int roundsEnded = 0;
  // The room has no rounds to win (just chatting, gifts farming): the demo
  // ran until its time.
  bool withoutRounds = false;
  int linesSaid = 0;                  // chat lines the observer read
  int statusLines = 0;                // status lines the observer read
  std::vector<BotResult> results;     // one per bot, in arrival order
  std::vector<std::string> failures;  // account reads that did not come back
  std::int64_t frames = 0;
  double simulatedSeconds = 0.0;
  double wallSeconds = 0.0;
};

// One demo match: the embedded services (or running ones), the bot devices
// signed up through the backend, one creating the room and the others
// joining, every device playing by itself until the rounds have ended or the
// time is up, and each account's XP and coins read from the backend at
// sign-in and again at the end.
class DemoRun {
 public:
  // Throws std::invalid_argument for a mode without a record, a map that is
  // not one of the mode's, or a count out of range; content faults propagate.
  explicit DemoRun(const DemoOptions& options);
  ~DemoRun();
  DemoRun(const DemoRun&) = delete;
  DemoRun& operator=(const DemoRun&) = delete;

  [[nodiscard]] const DemoPlan& Plan() const { return plan_; }

  // Plays the match (once); `seen` gets every event of every device as it is logged.
  DemoReport Play(const std::function<void(const sim::LoggedEvent&)>& seen);

 private:
  struct Account;

  void Forward(const std::function<void(const sim::LoggedEvent&)>& seen);
  // Asks the bot's backend client for its account's currencies, as a real request.
  void RequestBalances(std::size_t bot, bool atStart);
  // Steps until every request of RequestBalances has its answer.
  void AwaitBalances();
  [[nodiscard]] std::vector<BotResult> Results() const;

  DemoOptions options_;
  DemoPlan plan_;
  std::unique_ptr<sim::Harness> harness_;
  std::vector<Account> accounts_;
  std::size_t forwarded_ = 0;
  int roundsEnded_ = 0;
};

}  // namespace tavro::app
