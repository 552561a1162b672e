#include "game/bots/hunger_games_strategy.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include <glm/geometric.hpp>

#include "game/combat/weapon_box_script.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace tavro::game {
namespace {

// A search of the scene for boxes is repeated this often.
constexpr double kBoxSearchSeconds = 2.0;
// An open box is looked at from about this far, within the look ray's reach.
constexpr float kOfferDistance = 1.8f;
// A box whose loot takes longer than this is given up on for a while.
constexpr double kLootPatience = 12.0;
constexpr double kGiveUpSeconds = 30.0;
// Seconds of looking at an open box without a worthwhile offer before leaving it.
constexpr double kOfferPatience = 1.5;
constexpr float kFightDistance = 12.0f;
constexpr float kKnifeFightDistance = 4.0f;
constexpr std::uint64_t kBoxLookIds = std::uint64_t{1} << 41;

// The bot's taste in weapons, best first; unlisted ones rank last.
constexpr std::array<std::string_view, 13> kHungerWeaponTaste = {
    "M60", "AK47", "M4", "AUG", "Remington", "MP5", "AWP", "Deagle", "Magnum", "USP", "Glock", "Karambit", "Kabar"};

std::size_t HungerTasteRank(std::string_view name) {
  for (std::size_t i = 0; i < kHungerWeaponTaste.size(); ++i) {
    if (kHungerWeaponTaste[i] == name) return i;
  }
  return kHungerWeaponTaste.size();
}

bool HungerBotHoldsGun() {
  const std::optional<BotSenses::Ammo> ammo = BotSenses::HeldAmmo();
  return ammo && !ammo->melee;
}

}  // namespace

void HungerGamesStrategy::RefreshBoxes(BotMind& mind) {
  if (boxesSeenAt_ >= 0.0 && mind.now < boxesSeenAt_ + kBoxSearchSeconds) return;
  boxesSeenAt_ = mind.now;
  boxes_.clear();
  for (WeaponBoxScript* box : mind.device.world().FindObjectsOfType<WeaponBoxScript>()) boxes_.emplace_back(box);
  std::erase_if(givenUp_, [&mind](const auto& entry) { return entry.second <= mind.now; });
}

bool HungerGamesStrategy::WorthLooting(const WeaponBoxScript& box) const {
  const BotSenses::BoxView view = BotSenses::Box(box);
  return view.onScreen && (view.closed || view.shownModel.has_value());
}

bool HungerGamesStrategy::TakeOffer(BotMind& mind) {
  if (mind.hud.Press("pickUpSpawnedWeaponButton", 0, mind.now)) return true;
  if (!mind.hud.Shown("changeWeaponButton", 0, mind.now)) return false;
  const std::optional<std::string> offered = mind.hud.Text("toChangeWeaponName", 0, mind.now);
  const std::optional<std::string> mine = mind.hud.Text("myChangeWeaponName", 0, mind.now);
  if (!offered || !mine || HungerTasteRank(*offered) >= HungerTasteRank(*mine)) return false;
  return mind.hud.Press("changeWeaponButton", 0, mind.now);
}

bool HungerGamesStrategy::Loot(BotMind& mind) {
  RefreshBoxes(mind);
  WeaponBoxScript* goal = goal_.Get();
  if (goal != nullptr && (!WorthLooting(*goal) || mind.now > goalSince_ + kLootPatience)) {
    if (WorthLooting(*goal)) givenUp_[goal] = mind.now + kGiveUpSeconds;
    goal_.Reset();
    goal = nullptr;
  }
  if (goal == nullptr) {
    lookingSince_ = -1.0;
    float nearest = std::numeric_limits<float>::max();
    for (const engine::Handle<WeaponBoxScript>& handle : boxes_) {
      WeaponBoxScript* box = handle.Get();
      if (box == nullptr || givenUp_.contains(box) || !WorthLooting(*box)) continue;
      const glm::vec3 where = BotSenses::Box(*box).position;
      if (mind.navigator.Unreachable(where)) continue;
      const float distance = glm::distance(mind.position, where);
      if (distance < nearest) {
        nearest = distance;
        goal = box;
      }
    }
    if (goal == nullptr) return false;
    goal_ = goal;
    goalSince_ = mind.now;
  }

  const BotSenses::BoxView view = BotSenses::Box(*goal);
  const glm::vec3 where = view.position;
  if (view.closed) {
    // Walking into a closed box opens it (or hands over its weapon).
    mind.navigator.GoTo(where, 0.3f);
    mind.intent.run = glm::distance(mind.position, where) > 6.0f;
    if (mind.navigator.Failed()) givenUp_[goal] = mind.now + kGiveUpSeconds;
    return true;
  }
  // An open box: take it, or swap when the offer beats the held weapon of
  // its class, once the HUD offers it for the box in sight.
  mind.LookAt(view.lookTarget, kBoxLookIds + static_cast<std::uint64_t>(goal->currentObjectId));
  if (TakeOffer(mind)) {
    goal_.Reset();
    return true;
  }
  glm::vec3 flat = mind.position - where;
  flat.y = 0.0f;
  if (glm::length(flat) > kOfferDistance + 0.4f) {
    mind.navigator.GoTo(where, kOfferDistance);
    lookingSince_ = -1.0;
  } else {
    mind.navigator.Stop();
    if (lookingSince_ < 0.0) lookingSince_ = mind.now;
    // No offer worth taking while in sight: the weapon is held, or no better.
    if (mind.now > lookingSince_ + kOfferPatience) {
      givenUp_[goal] = mind.now + kGiveUpSeconds;
      goal_.Reset();
      lookingSince_ = -1.0;
    }
  }
  if (mind.navigator.Failed()) givenUp_[goal] = mind.now + kGiveUpSeconds;
  return true;
}

void HungerGamesStrategy::Think(BotMind& mind) {
  const EnemyFilter everybody = Filter();
  const std::optional<BotMind::Sighting> sighting = mind.FindEnemy(everybody);
  const bool armed = BotSenses::HoldsWeapon();
  mind.LookAfterMagazine(sighting.has_value());
  const bool canFight = sighting && armed && (HungerBotHoldsGun() || sighting->distance < kKnifeFightDistance);
  // Someone close is fought at once; one far off only once nothing is left to loot.
  if (canFight && sighting->distance < kFightDistance) {
    mind.Engage(*sighting);
    return;
  }
  if (Loot(mind)) return;
  if (canFight) {
    mind.Engage(*sighting);
    return;
  }
  Fight(mind);
}

}  // namespace tavro::game
