/*
 * Plays juggernaut matches with five and with two players and checks hit points, weapons, role
 * panels and colours at the start of the round. The mode is registered with fixed assets, so the
 * expected hit points do not depend on the shipped tuning. Each check goes through the devices one
 * by one, because each holds its own copy of the players. Partway through, a soldier's device
 * sends a health call for the juggernaut, and the hit points are read again everywhere.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/combat/weapon.h"
#include "game/combat/weapon_manager.h"
#include "game/items/items_database.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode_registry.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/modes/juggernaut_hud.h"
#include "game/modes/juggernaut_mode.h"
#include "game/modes/mode_assets.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"

namespace tavro::game::testing {
namespace {

using Name = WeaponData::Name;
using Props = PlayerPropertiesExtensions;

// One-letter names in alphabetical order: Names(5) gives A to E, so A is present in both cases.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.emplace_back(1, static_cast<char>('A' + i));
  return names;
}

// The shipped tunables with 100 hit points per opponent, halved.
std::shared_ptr<const ModeAssets> HundredPerOpponent() {
  // Changes a copy of the shipped assets. Both the lookup and the juggernaut entry are
  // dereferenced unchecked, so the shipped content must have them.
  ModeAssets assets = *ShippedContent().Find<ModeAssets>();
  assets.juggernaut->health = 100;
  return std::make_shared<const ModeAssets>(std::move(assets));
}

// At the start of play the single juggernaut of team 2 gets 2 x 100 hit
// points per opponent (at least one) on every copy; everybody holds the own
// knife and the team's gun, sees the own team's role panel and wears the
// role colour on every copy. Only the juggernaut's own client sets its hit
// points.
TEST(JuggernautTest, TheJuggernautsHealthGrowsWithItsOpponentsAndEachTeamHasItsGuns) {
  struct Case {
    int players;
    int health;
  };
  // Five players leave 4 opponents: 2 x 100 x 4 = 800. Two players leave one: 2 x 100 x 1 = 200.
  for (const Case c : {Case{5, 800}, Case{2, 200}}) {
    SCOPED_TRACE(std::to_string(c.players) + " players");
    MatchFixture match(MatchOptions([](MatchContent& content) {
      for (auto& mode : content.modes) mode.timeBeforeRound = 1;
    }));
    // Has to come before Gather, so that the match creates its modes through this factory. The
    // assets are captured by value as a shared pointer, which keeps them alive as long as the
    // factory.
    match.RegisterModes([assets = HundredPerOpponent()](GameModeRegistry& registry) {
      registry.Register(GameType::Juggernaut, [assets](std::shared_ptr<const GameSettings> settings) {
        return std::unique_ptr<GameMode>(std::make_unique<JuggernautMode>(std::move(settings), assets));
      });
    });
    const std::vector<std::string> names = Names(c.players);
    match.Gather("R1", Room("Juggernaut", "Arena"), names);
    ASSERT_TRUE(match.RunUntilAllIn(names, RoundState::StartRound, 40)) << match.Dump("A");
    match.RunFor(1.0);

    const std::vector<std::string> juggernauts = match.InTeam("A", names, 2);
    // An ASSERT, because front() below needs an entry.
    ASSERT_EQ(juggernauts.size(), 1u);
    ASSERT_EQ(match.InTeam("A", names, 1).size(), names.size() - 1);
    const std::string& juggernaut = juggernauts.front();
    for (const auto& viewer : names) {
      for (PlayerNetworkController* copy : match.controller(viewer)->Players()) {
        const bool isJuggernaut = copy->OwnerActor() == match.actor(juggernaut);
        if (isJuggernaut) {
          EXPECT_EQ(copy->Health()->HP(), c.health) << "as " << viewer << " sees it";
        }
        // Stops the test here on a missing role, which the next line would dereference.
        ASSERT_NE(copy->Role(), nullptr);
        EXPECT_EQ(copy->gameObject().GetComponent<CharacterCustomData>()->playerColor, copy->Role()->color);
      }
    }

    // A soldier cannot set the juggernaut's hit points for everyone.
    const std::string soldier = match.InTeam("A", names, 1).front();
    match.On(soldier, [&] {
      for (PlayerNetworkController* copy : match.controller(soldier)->Players()) {
        if (copy->OwnerActor() == match.actor(juggernaut)) {
          // Sent to All, so the call also comes back to the soldier's own device, where the hit
          // points must hold too.
          copy->PhotonView()->Rpc("PhotonUpdateHealth", realtime::RpcTarget::All, {1});
        }
      }
    });
    match.RunFor(0.5);
    for (const auto& viewer : names) {
      for (PlayerNetworkController* copy : match.controller(viewer)->Players()) {
        if (copy->OwnerActor() == match.actor(juggernaut)) {
          EXPECT_EQ(copy->Health()->HP(), c.health) << "after the forged call, as " << viewer << " sees it";
        }
      }
    }

    for (const auto& name : names) {
      const int team = match.PlayerInt(name, name, Props::TEAM_ID);
      std::vector<Name> held;
      for (const Weapon* weapon : match.character(name)->gameObject().GetComponent<WeaponManager>()->Weapons()) {
        held.push_back(weapon->data->weaponName);
      }
      Name knife = Name::Kabar;
      match.On(name, [&] { knife = match.device(name).Find<ItemsDatabase>()->SelectedKnife(); });
      // Compares the order as well: the knife first, then the gun. Nothing else may be held.
      EXPECT_EQ(held, (std::vector<Name>{knife, team == 2 ? Name::M60 : Name::AK47})) << name << " of team " << team;
      auto& mode = *dynamic_cast<JuggernautMode*>(match.controller(name)->GameMode());
      // Panel 0 belongs to team 1 and panel 1 to team 2, so each player sees exactly one of them.
      EXPECT_EQ(mode.HUD()->JuggernautRole(0)->activeSelf(), team == 1) << name;
      EXPECT_EQ(mode.HUD()->JuggernautRole(1)->activeSelf(), team == 2) << name;
    }
  }
}

}  // namespace
}  // namespace tavro::game::testing
