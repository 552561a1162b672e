/*
 * Lets scripts drive the deals and referrals screens. Each handler reads its arguments before it
 * looks up a screen, so a malformed call fails without touching the launcher. Bad numbers raise
 * std::invalid_argument, while a missing screen or an exhausted list raises std::runtime_error.
 * Opening a list goes through the launcher panels, and the other calls act on the screen itself.
 */
#include "game/launcher/deals_operations.h"

#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/economy/deals.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/referrals.h"
#include "game/launcher/economy_operations.h"
#include "game/launcher/game_operations.h"
#include "game/launcher/operation_args.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/input_field.h"

namespace tavro::game {
namespace {

using nlohmann::json;

void OpenDealsList(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Deals.OpenDealsList";
  OperationArgs(kName, args, 0);
  // The result is dropped on purpose: the lookup throws when the device has no deals screen,
  // before any panel is switched.
  LauncherScreenOf<Deals>(device, kName);
  LauncherPanelsOf(device, kName).OpenPanel(LauncherPanel::Deals);
}

void SetupDealsType(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Deals.SetupDealsType";
  const int type = OperationArgs(kName, args, 1).Int(0);
  // The upper bound follows the last enumerator, but the 6 in the message is written out, so a new
  // deal type means changing both.
  if (type < 0 || type > static_cast<int>(Deal::Type::all)) {
    throw std::invalid_argument(fmt::format("{}: no deal type {} (0 to 6)", kName, type));
  }
  LauncherScreenOf<Deals>(device, kName).SetupDealsType(static_cast<Deal::Type>(type));
}

void Rate(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Deals.Rate";
  const int stars = OperationArgs(kName, args, 1).Int(0);
  if (stars < 1 || stars > static_cast<int>(Deals::kStars)) {
    throw std::invalid_argument(fmt::format("{}: {} stars (1 to {})", kName, stars, Deals::kStars));
  }
  Deals& screen = LauncherScreenOf<Deals>(device, kName);
  screen.OpenRate();
  // Scripts count stars from 1 and the screen from 0, so 5 stars are passed as 4. RateApp takes no
  // argument, so the count has to be set before it is called.
  screen.SetStarCount(stars - 1);
  screen.RateApp();
}

void OpenReferrals(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Referrals.Open";
  OperationArgs(kName, args, 0);
  LauncherScreenOf<Referrals>(device, kName);
  LauncherPanels& panels = LauncherPanelsOf(device, kName);
  // Opening loads the screen afresh, also when it is shown already.
  if (panels.CurrentPanel() == LauncherPanel::Referrals) {
    LauncherScreenOf<Referrals>(device, kName).LoadReferral();
  } else {
    panels.OpenPanel(LauncherPanel::Referrals);
  }
}

void RedeemReferralCode(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Referrals.RedeemReferralCode";
  const std::string code = OperationArgs(kName, args, 1).String(0);
  Referrals& screen = LauncherScreenOf<Referrals>(device, kName);
  // The code reaches the screen through its input field, as a typed one would, because
  // RedeemReferralCode takes no argument. Without a field the call still goes ahead.
  if (screen.inputReferralCode) screen.inputReferralCode->SetText(code);
  screen.RedeemReferralCode();
}

void LoadMore(engine::Device& device, const json& args) {
  constexpr std::string_view kName = "Referrals.LoadMore";
  OperationArgs(kName, args, 0);
  Referrals& screen = LauncherScreenOf<Referrals>(device, kName);
  // An empty id list is an error to the caller, so a script that pages through the players must
  // expect this throw after the last page.
  if (screen.referralsIds.empty()) throw std::runtime_error(fmt::format("{}: no referred players left to load", kName));
  screen.LoadReferralsProfiles();
}

}  // namespace

void RegisterDealsOperations(OperationRegistry& registry) {
  registry.Add("Deals.OpenDealsList", "()", OpenDealsList);
  registry.Add("Deals.SetupDealsType", "(int type)", SetupDealsType);
  // Bound directly, so the id gets no range check here, unlike the deal type and the stars.
  AddScreenAction(registry, "Deals.StartDeal", "(int id)", &Deals::StartDeal);
  registry.Add("Deals.Rate", "(int stars)", Rate);
  registry.Add("Referrals.Open", "()", OpenReferrals);
  registry.Add("Referrals.RedeemReferralCode", "(text code)", RedeemReferralCode);
  registry.Add("Referrals.LoadMore", "()", LoadMore);
}

}  // namespace tavro::game
