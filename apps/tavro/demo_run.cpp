/*
 * Plays one match between bots on a simulation harness and reports what came of it. The
 * constructor checks the options against the content and settles the plan; Play then gathers the
 * bots, steps the harness until the rounds or the time run out, and builds the report. Forward
 * passes new log events to the caller and also counts the ended rounds, so the main loop depends
 * on it being called after each step. Account balances are requested at arrival and after play,
 * and Results combines their differences with the scores the observer sees.
 */
#include "apps/tavro/demo_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/match_gathering.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_enums.h"
#include "game/match/match_room.h"
#include "game/match/mode_content.h"
#include "game/match/player_properties.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::app {
namespace {

// Names of four letters or more, so that each is the account's user and display name too.
constexpr std::array<const char*, kMaxDemoBots> kBotNames = {"Anna",  "Boris", "Chloe", "Dmitri", "Elena",
                                                             "Felix", "Greta", "Hugo",  "Irina",  "Jonas"};
constexpr const char* kRoomName = "Demo";
// Game time for the bots to sign up and gather, and for the first round to wait for them.
constexpr double kGatheringSeconds = 30.0;
// A round of a mode without a round timer gets this long in the default time limit.
constexpr double kUntimedRoundSeconds = 300.0;
// After the last round, the time the other devices get to open their end-of-round panels.
constexpr double kPanelGraceSeconds = 3.0;
// Game time shared by all requests outstanding at once, not granted to each.
constexpr double kBalanceReadSeconds = 10.0;

// An unknown name and a known type without a record end in the same exception. The returned
// reference points into `content`, which must outlive it.
const game::GameSettingsData& ModeRecord(const engine::LoadedContent& content, const std::string& mode) {
  const auto type = game::ParseEnum<game::GameType>(mode);
  const game::GameSettingsData* record = type ? content.Get<game::MatchContent>().Mode(*type) : nullptr;
  if (record == nullptr) throw std::invalid_argument("demo: no mode called '" + mode + "' in the content");
  return *record;
}

// The pauses before and after a round count only when the mode enables them. An untimed mode with
// 10 s before and 5 s after gives 300 + 10 + 5 = 315, so two rounds get a default limit of 30 + 2
// * 315 = 660 s.
double RoundSeconds(const game::GameSettingsData& mode) {
  double seconds = mode.haveRoundTime ? mode.roundTime : kUntimedRoundSeconds;
  if (mode.haveBeforeRoundTime) seconds += mode.timeBeforeRound;
  if (mode.haveAfterRoundTime) seconds += mode.timeAfterRound;
  return seconds;
}

sim::HarnessOptions HarnessFor(const DemoOptions& options) {
  sim::HarnessOptions harness;
  harness.seed = options.seed;
  harness.link = {0.04, 0.0, 0.0};
  harness.contentRoot = options.contentDir;
  harness.connect = options.connect;
  return harness;
}

// A currency the account does not list counts as 0, so one that first appears during the match
// still yields a gain.
std::int64_t Balance(const backend::CurrencyMap& currencies, const char* code) {
  const auto it = currencies.find(code);
  return it != currencies.end() ? it->second : 0;
}

// OfDevice yields positions in Events(), so only the one device's events are examined.
int CountOf(const sim::EventLog& log, const std::string& dev, const std::string& ev) {
  return static_cast<int>(std::count_if(log.OfDevice(dev).begin(), log.OfDevice(dev).end(),
                                        [&](std::size_t i) { return log.Events()[i].ev == ev; }));
}

}  // namespace

// A bot's account balances as its backend client read them.
struct DemoRun::Account {
  // An empty optional means the read has not succeeded, which is different from an account with no
  // currencies.
  std::optional<backend::CurrencyMap> atStart;
  std::optional<backend::CurrencyMap> atEnd;
  std::string failure;
  // Set by RequestBalances and cleared by either answer, or by AwaitBalances when it gives up.
  bool waiting = false;
};

DemoRun::DemoRun(const DemoOptions& options) : options_(options) {
  // The upper bound also protects the copy from kBotNames below, which has exactly kMaxDemoBots
  // entries.
  if (options_.bots < 1 || options_.bots > kMaxDemoBots) {
    throw std::invalid_argument(fmt::format("demo: --bots must be 1 to {}, got {}", kMaxDemoBots, options_.bots));
  }
  if (options_.rounds < 1) throw std::invalid_argument("demo: --rounds must be at least 1");
  if (options_.skill < 0.0f || options_.skill > 1.0f) throw std::invalid_argument("demo: --skill must be 0 to 1");
  // The harness has to exist before the mode and map can be checked, since the content comes from
  // it.
  harness_ = std::make_unique<sim::Harness>(HarnessFor(options_));
  const game::GameSettingsData& mode = ModeRecord(harness_->Content(), options_.mode);
  if (mode.mapNames.empty()) throw std::invalid_argument("demo: mode '" + options_.mode + "' has no map to play");
  const std::string map = options_.map.value_or(mode.mapNames.front());
  if (std::find(mode.mapNames.begin(), mode.mapNames.end(), map) == mode.mapNames.end()) {
    throw std::invalid_argument(fmt::format("demo: mode '{}' is not played on map '{}' (its maps: {})", options_.mode,
                                            map, fmt::join(mode.mapNames, ", ")));
  }
  plan_.mode = options_.mode;
  plan_.map = map;
  plan_.rounds = options_.rounds;
  plan_.seconds = options_.seconds.value_or(kGatheringSeconds + options_.rounds * RoundSeconds(mode));
  // Written as a negation so that NaN is rejected too.
  if (!(plan_.seconds > 0.0)) throw std::invalid_argument("demo: --seconds must be above 0");
  plan_.bots.assign(kBotNames.begin(), kBotNames.begin() + options_.bots);
  // Sized once, here: the callbacks in RequestBalances keep references to the elements, which a
  // later resize could leave dangling.
  accounts_.resize(plan_.bots.size());
  if (options_.logPath) harness_->Log().WriteTo(*options_.logPath);
}

DemoRun::~DemoRun() = default;

DemoReport DemoRun::Play(const std::function<void(const sim::LoggedEvent&)>& seen) {
  const auto wallStart = std::chrono::steady_clock::now();
  game::MatchRoomOptions room;
  room.gameMode = plan_.mode;
  room.mapName = plan_.map;
  std::size_t arrived = 0;
  // `arrived` picks the slot in plan_.bots and accounts_, so this callback has to run once per bot
  // and in that order. Forwarding here lets the caller see events while the others are still
  // gathering.
  sim::GatherInMatch(*harness_, kRoomName, room, plan_.bots, [&](sim::SimDevice& device) {
    device.SetBot(true, options_.skill);
    RequestBalances(arrived++, true);
    Forward(seen);
  });
  AwaitBalances();
  Forward(seen);

  // A room without rounds to win (just chatting, gifts farming) has no round
  // end to wait for: it runs until its time.
  bool withoutRounds = false;
  {
    // GameController::Instance() takes no device, so it is asked within the observer's scope.
    // Without a controller or mode, withoutRounds stays false and the loop below still stops at
    // the time limit.
    sim::SimDevice& observer = harness_->Get(plan_.Observer());
    engine::Device::Scope scope(observer.Device());
    const game::GameController* controller = game::GameController::Instance();
    const game::GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr;
    withoutRounds = mode != nullptr && (!mode->PlaysRounds() || mode->IsSocialRoom());
  }
  // Now() already includes the gathering, which is why the default limit allows for it. Whichever
  // comes first ends the loop, except that a room without rounds ignores the round count.
  while ((withoutRounds || roundsEnded_ < plan_.rounds) && harness_->Now() < plan_.seconds) {
    harness_->Step();
    Forward(seen);
  }
  // The observer's count is the target for the others: if it has opened 2 panels, each bot needs
  // at least 2. With 0 the wait is over at once.
  const int panels = CountOf(harness_->Log(), plan_.Observer(), "end_round");
  const auto everyPanelOpen = [&] {
    return std::all_of(plan_.bots.begin(), plan_.bots.end(),
                       [&](const std::string& bot) { return CountOf(harness_->Log(), bot, "end_round") >= panels; });
  };
  // The result is ignored because a missing panel should only cost the grace time, not fail the
  // demo.
  sim::RunUntil(*harness_, everyPanelOpen, kPanelGraceSeconds);
  // All requests go out before the single wait, so they share one time limit.
  for (std::size_t i = 0; i < plan_.bots.size(); ++i) RequestBalances(i, false);
  AwaitBalances();
  // Passes on what was logged during the final waits, before roundsEnded_ is copied into the
  // report.
  Forward(seen);

  DemoReport report;
  report.roundsEnded = roundsEnded_;
  report.withoutRounds = withoutRounds;
  report.linesSaid = CountOf(harness_->Log(), plan_.Observer(), "chat");
  report.statusLines = CountOf(harness_->Log(), plan_.Observer(), "status");
  report.results = Results();
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    if (!accounts_[i].failure.empty()) report.failures.push_back(plan_.bots[i] + ": " + accounts_[i].failure);
  }
  report.frames = harness_->Frame();
  report.simulatedSeconds = harness_->Now();
  report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return report;
}

// forwarded_ persists between calls, so each event is handed over once however often this runs.
// Rounds are counted from the observer's events alone; counting every device would make one round
// with five bots look like five.
void DemoRun::Forward(const std::function<void(const sim::LoggedEvent&)>& seen) {
  const auto& events = harness_->Log().Events();
  for (; forwarded_ < events.size(); ++forwarded_) {
    const sim::LoggedEvent& event = events[forwarded_];
    if (event.dev == plan_.Observer() && event.ev == "round_state" && event.fields.value("state", "") == "EndRound") {
      ++roundsEnded_;
    }
    if (seen) seen(event);
  }
}

void DemoRun::RequestBalances(std::size_t bot, bool atStart) {
  sim::SimDevice& device = harness_->Get(plan_.bots[bot]);
  Account& account = accounts_[bot];
  // Set before the request goes out, so that even an immediate answer is not overwritten.
  account.waiting = true;
  engine::Device::Scope scope(device.Device());
  device.BackendClient().GetInventory(
      [&account, atStart](backend::Inventory inventory) {
        (atStart ? account.atStart : account.atEnd) = std::move(inventory.virtualCurrency);
        account.waiting = false;
      },
      [&account](const backend::BackendError& error) {
        account.failure = fmt::format("the inventory read failed ({} {}: {})", error.code, error.error, error.message);
        account.waiting = false;
      });
}

// On a timeout each unanswered account gets a failure and stops waiting, so it cannot hold up the
// next call. A failure from the first read is kept even if the second succeeds, and so still
// reaches the report.
void DemoRun::AwaitBalances() {
  const auto answered = [&] {
    return std::none_of(accounts_.begin(), accounts_.end(), [](const Account& account) { return account.waiting; });
  };
  if (sim::RunUntil(*harness_, answered, kBalanceReadSeconds)) return;
  for (auto& account : accounts_) {
    if (!account.waiting) continue;
    account.failure = "the inventory read got no answer";
    account.waiting = false;
  }
}

std::vector<BotResult> DemoRun::Results() const {
  using game::PlayerPropertiesExtensions;
  const sim::SimDevice& observer = harness_->Get(plan_.Observer());
  std::vector<BotResult> results;
  for (std::size_t i = 0; i < plan_.bots.size(); ++i) {
    BotResult result;
    result.name = plan_.bots[i];
    // If the observer has left the room, or a bot is not in its player list, the scores keep the
    // defaults of BotResult.
    if (observer.Realtime().InRoom()) {
      for (const realtime::Player* player : observer.Realtime().PlayerList()) {
        if (harness_->DeviceOf(observer, *player) != result.name) continue;
        result.kills = PlayerPropertiesExtensions::Kills(*player);
        result.deaths = PlayerPropertiesExtensions::Deaths(*player);
        result.points = PlayerPropertiesExtensions::PointsCount(*player);
      }
    }
    const Account& account = accounts_[i];
    // A gain needs both reads: 120 XP at the start and 150 at the end give 30, while one missing
    // read leaves both gains unset rather than showing a false 0.
    if (account.atStart && account.atEnd) {
      result.xpGained = Balance(*account.atEnd, "XP") - Balance(*account.atStart, "XP");
      result.coinsGained = Balance(*account.atEnd, "SC") - Balance(*account.atStart, "SC");
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace tavro::app
