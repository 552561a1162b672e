/*
 * Checks which HUD buttons a deathmatch bot taps, in what order and where it stands meanwhile. The
 * fake HUD registers buttons under the field names on one device, and each click adds an entry to
 * a list that the test compares as a whole. The buttons change nothing themselves, so the bonus
 * panel shows and hides only when the test says so. The HUD is built before the device becomes a
 * bot, so the widgets are there from its first step.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bot_match.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game::testing {
namespace {

// The deathmatch HUD's selection window and bonus panel by their field
// names, as buttons that only note their taps and where the bot stood.
class FakeDeathMatchHud {
 public:
  struct Tap {
    std::string field;
    glm::vec3 standing;
  };

  FakeDeathMatchHud(BotMatch& match, const std::string& device) : match_(match), device_(device) {
    match.match.On(device, [&] {
      engine::GameObject& hud = match.match.device(device).CreateObject("FakeDeathMatchHUD");
      auto& widgets = engine::WidgetRegistry::On(hud);
      Button(widgets, "selectWeaponButton", hud);
      // Entries are registered by index, so they pass an empty field to skip registration by name.
      // Their taps are noted as "list", which keeps the test independent of the entry picked.
      for (std::size_t i = 0; i < 3; ++i) widgets.Register("weaponSelection", i, Button(widgets, "", hud));
      for (std::size_t i = 0; i < 4; ++i) widgets.Register("weaponsCategoryList", i, Button(widgets, "", hud));
      Button(widgets, "aceptSelectionButton", hud);
      bonusPanel_ = &widgets.AddObject("bonusWeaponPanel");
      Button(widgets, "selectBonusWeaponButton", *bonusPanel_);
      bonusPanel_->SetActive(false);
    });
  }

  void ShowBonus(bool shown) { bonusPanel_->SetActive(shown); }
  std::vector<std::string> Fields() const {
    std::vector<std::string> fields;
    for (const Tap& tap : taps) fields.push_back(tap.field);
    return fields;
  }

  std::vector<Tap> taps;

 private:
  engine::Button& Button(engine::WidgetRegistry& widgets, const std::string& field, engine::GameObject& parent) {
    engine::GameObject& object = match_.match.device(device_).CreateObject(field.empty() ? "entry" : field, &parent);
    auto& button = object.AddComponent<engine::Button>();
    if (!field.empty()) widgets.Register(field, button);
    const std::string noted = field.empty() ? "list" : field;
    // The handler writes through `this`, so the HUD object must stay in place while its buttons
    // can be clicked.
    subscriptions_.push_back(button.onClick.Subscribe([this, noted] {
      taps.push_back({noted, match_.Where(device_)});
    }));
    return button;
  }

  BotMatch& match_;
  std::string device_;
  engine::GameObject* bonusPanel_ = nullptr;
  std::vector<engine::Subscription> subscriptions_;
};

TEST(BotDeathMatchHud, PicksWeaponsStandingStillThenTakesEachBonusOnce) {
  BotMatch arena("Arena", {"A", "B"});
  FakeDeathMatchHud hud(arena, "A");
  const glm::vec3 spawn = arena.Where("A");
  arena.MakeBot("A", 0.8f);
  arena.match.RunFor(1.5);
  const std::vector<std::string> picking = {"selectWeaponButton", "list", "list", "aceptSelectionButton"};
  ASSERT_EQ(hud.Fields(), picking);
  for (const auto& tap : hud.taps) {
    EXPECT_LT(glm::distance(tap.standing, spawn), 0.05f) << tap.field << ": moving would close the window";
  }

  // Nothing hides the panel after a tap, so a bot that tapped whenever it saw the button would add
  // many entries in this second. Two showings must give exactly two, after the four from picking.
  hud.ShowBonus(true);
  arena.match.RunFor(1.0);
  hud.ShowBonus(false);
  arena.match.RunFor(0.5);
  hud.ShowBonus(true);
  arena.match.RunFor(1.0);
  std::vector<std::string> expected = picking;
  expected.insert(expected.end(), {"selectBonusWeaponButton", "selectBonusWeaponButton"});
  EXPECT_EQ(hud.Fields(), expected);
}

}  // namespace
}  // namespace tavro::game::testing
