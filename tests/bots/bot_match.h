#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "apps/tavro/sim/sim_device.h"
#include "game/bots/bot.h"
#include "game/bots/bot_senses.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode_registry.h"
#include "game/match/player_network_controller.h"
#include "match_fixture.h"
#include "platform/engine/transform.h"

namespace tavro::game::testing {

// A match of `names` on `map` in the playing phase (a deathmatch unless
// told), where the test places characters and turns devices into bots.
// `modes` registers rule objects for modes this build plays without one.
class BotMatch {
 public:
  BotMatch(const std::string& map, const std::vector<std::string>& names, const std::string& mode = "DeathMatch",
           std::function<void(GameModeRegistry&)> modes = {})
      : names_(names) {
    if (modes) match.RegisterModes(std::move(modes));
    match.Gather("R1", Room(mode, map), names);
    const bool playing = match.RunUntil(
        [&] {
          for (const auto& name : names_) {
            if (match.State(name) != RoundState::StartRound || match.character(name) == nullptr) return false;
          }
          return true;
        },
        40);
    EXPECT_TRUE(playing) << match.Dump(names.front());
    // A step of the joystick closes a deathmatch's weapon-selection window,
    // so the weapons in hand stay the ones the tests arm.
    SetJoystick({1.0f, 0.0f});
    match.RunFor(0.1);
    SetJoystick({0.0f, 0.0f});
    match.RunFor(1);
  }

  sim::SimDevice& Sim(const std::string& name) { return match.harness().Get(name); }

  Bot& MakeBot(const std::string& name, float skill, bool roaming = true) {
    Sim(name).SetBot(true, skill);
    Bot& bot = *Sim(name).BotPlayer();
    bot.SetRoaming(roaming);
    return bot;
  }

  // Puts the device's own character at a point, facing along `yaw` degrees.
  void Place(const std::string& name, const glm::vec3& where, float yaw = 0.0f) {
    match.On(name, [&] { match.character(name)->SetPosition(where, glm::vec3(0.0f, yaw, 0.0f)); });
  }

  glm::vec3 Where(const std::string& name) { return match.character(name)->transform().position(); }

  // Damage the device's shots did, as the victim's device logged it.
  std::optional<double> FirstHitBy(const std::string& shooter, const std::string& victim, double since) {
    return match.FirstEvent(victim, "damage", "by", match.actor(shooter), since);
  }

  MatchFixture match;

 private:
  void SetJoystick(const glm::vec2& move) {
    for (const auto& name : names_) Sim(name).Input().move = move;
  }

  std::vector<std::string> names_;
};

}  // namespace tavro::game::testing
