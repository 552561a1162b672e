#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/combat/hit_box.h"
#include "game/match/character_health.h"
#include "game/match/damage_ceiling.h"
#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"

namespace tavro::game::testing {

// Game modes of these tests with their record edited.
inline sim::HarnessOptions EditedMode(GameType type, std::function<void(GameSettingsData&)> edit) {
  return MatchOptions([type, edit](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType == type) {
        mode.timeBeforeRound = 2;
        if (edit) edit(mode);
      }
    }
  });
}

// The kill lines, status lines and health read-outs a device published.
class KillLineRecorder : public MatchSubControllers {
 public:
  struct KillLine {
    std::string killer, dead, weapon, support;
  };

  void SendKillStatus(const std::string& killer, const std::string& dead, const std::string& weapon,
                      const std::string& support) override {
    killLines.push_back({killer, dead, weapon, support});
  }
  void OnSendUIStatus(const std::string& text, bool /*local*/) override { statusLines.push_back(text); }
  void UpdateHealthUI(const std::string& value) override { healthTexts.push_back(value); }

  std::vector<KillLine> killLines;
  std::vector<std::string> statusLines;
  std::vector<std::string> healthTexts;
};

// A match of `names` in the playing phase, every device taking damage up to
// `maxHit` per call for any weapon text (the role of the weapon sources;
// none leaves only the sources the game registers).
class HealthMatch {
 public:
  explicit HealthMatch(sim::HarnessOptions options) : match(std::move(options)) {}

  void Start(const std::string& mode, const std::string& map, const std::vector<std::string>& names,
             std::optional<int> maxHit = 1000, RoundState until = RoundState::StartRound) {
    names_ = names;
    match.Gather("R1", Room(mode, map), names);
    for (const auto& name : names) {
      engine::Device& device = match.device(name);
      auto recorder = std::make_unique<KillLineRecorder>();
      recorders_.push_back(recorder.get());
      device.Remove<MatchSubControllers>();
      device.Set<MatchSubControllers>(std::move(recorder));
      if (maxHit) {
        ceilings_.push_back(DamageCeiling::Of(device).Add(
            [maxHit](const PlayerNetworkController&, std::string_view) { return maxHit; }));
      }
    }
    ASSERT_TRUE(match.RunUntil([&] { return AllIn(until); }, 40)) << match.Dump(names.front());
    // The before-round start call and the role broadcasts follow the state.
    match.RunFor(until == RoundState::StartRound ? 1 : 3);
    // A deathmatch spawn cannot be damaged until its weapon-selection window closes.
    ASSERT_TRUE(match.RunUntil([&] { return !AnyProtected(); }, 15)) << match.Dump(names.front());
  }

  bool AnyProtected() const {
    for (const auto& name : names_) {
      for (PlayerNetworkController* character : match.controller(name)->Players()) {
        if (character->Health() != nullptr && character->Health()->IsUnkillable()) return true;
      }
    }
    return false;
  }

  bool AllIn(RoundState state) const {
    for (const auto& name : names_) {
      if (match.State(name) != state) return false;
    }
    return true;
  }

  // `of`'s character as `viewer` holds it.
  PlayerNetworkController& Copy(const std::string& viewer, const std::string& of) {
    for (PlayerNetworkController* character : match.controller(viewer)->Players()) {
      if (character->OwnerActor() == match.actor(of)) return *character;
    }
    throw std::runtime_error(viewer + " holds no copy of " + of);
  }
  CharacterHealth& Health(const std::string& viewer, const std::string& of) { return *Copy(viewer, of).Health(); }

  HitBox& Zone(const std::string& viewer, const std::string& of, HitBox::HitBoxType type) {
    for (HitBox* zone : Copy(viewer, of).gameObject().GetComponentsInChildren<HitBox>(true)) {
      if (zone->hitBoxType == type) return *zone;
    }
    throw std::runtime_error(of + " has no such hit zone");
  }

  // `attacker` shoots `victim`'s zone with weapon damage, then the call travels.
  void Shoot(const std::string& attacker, const std::string& victim, float damage, const std::string& weapon,
             HitBox::HitBoxType type = HitBox::HitBoxType::body) {
    match.On(attacker, [&] { Zone(attacker, victim, type).ApplyDamage(damage, weapon); });
  }

  // Every device's copy of `of` has this many hit points.
  void ExpectHpEverywhere(const std::string& of, int hp) {
    for (const auto& viewer : names_) EXPECT_EQ(Health(viewer, of).HP(), hp) << "on " << viewer;
  }

  int DamageCalls(const std::string& viewer) const { return match.CountEvents(viewer, "rpc", "method", "DoDamage"); }

  KillLineRecorder& Recorder(const std::string& name) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) return *recorders_[i];
    }
    throw std::runtime_error("no device " + name);
  }

  MatchFixture match;

 private:
  std::vector<std::string> names_;
  std::vector<KillLineRecorder*> recorders_;
  std::vector<engine::Subscription> ceilings_;
};

}  // namespace tavro::game::testing
