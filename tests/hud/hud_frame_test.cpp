/*
 * Drives the in-match HUD through simulated matches and checks what a player would see: controls,
 * health and pain, the start and quit screens, the menu, the mode's own HUD and its texts. Widgets
 * are found by name in a player's device, while HUD controllers are components on the game
 * controller's object. Actions run inside match.On, so static services such as SaveManager answer
 * for that player. RunFor moves simulated time forward, so animation checks depend on the sum of
 * all waits since the animation began.
 */
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "game/hud/health_view_controller.h"
#include "game/hud/hud_base.h"
#include "game/hud/in_game_menu.h"
#include "game/hud/input_view_controller.h"
#include "game/hud/load_screen_controller.h"
#include "game/hud/ui_controller.h"
#include "game/hud/ui_player_list.h"
#include "game/hud/ui_player_list_element.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/mode_content.h"
#include "match_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/locale_table.h"
#include "platform/engine/prefs/preference_store.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game::testing {
namespace {

// Several widgets can share a name, as "editorButtons" and "closeButtons" do; `index` picks one of
// them, counting from 0.
template <class T>
T* Widget(const MatchFixture& match, const std::string& dev, std::string_view name, std::size_t index = 0) {
  return engine::FindWidget<T>(match.device(dev).world(), name, index);
}

bool Shown(const MatchFixture& match, const std::string& dev, std::string_view name, std::size_t index = 0) {
  return engine::WidgetActive(engine::FindWidget(match.device(dev).world(), name, index));
}

// Runs inside On because the click handlers may use the current device's services. The assertion
// ends the lambda alone, so a failed press is reported but the test goes on.
void Press(MatchFixture& match, const std::string& dev, std::string_view name, std::size_t index = 0) {
  match.On(dev, [&] { ASSERT_TRUE(engine::PressWidget(engine::FindWidget(match.device(dev).world(), name, index))); });
}

template <class T>
T& HudController(const MatchFixture& match, const std::string& dev) {
  T* found = match.controller(dev)->gameObject().GetComponent<T>();
  // Thrown rather than asserted, since a function returning a reference cannot use gtest's fatal
  // assertions.
  if (found == nullptr) throw std::runtime_error(dev + " has no HUD controller of that kind");
  return *found;
}

// One player alone in a match of the mode.
void PlayAlone(MatchFixture& match, const std::string& mode, const std::string& map) {
  match.Gather("R1", Room(mode, map), {"A"});
  match.RunFor(0.5);
}

// Builds match options in which `edit` has changed the Murder mode and left the other modes alone.
// `edit` is captured by copy, so the callback does not depend on this function's argument still
// existing.
sim::HarnessOptions WithMurder(std::function<void(GameSettingsData&)> edit) {
  return MatchOptions([edit](MatchContent& content) {
    for (auto& mode : content.modes) {
      if (mode.gameType == GameType::Murder) edit(mode);
    }
  });
}

TEST(ControlsPanel, TheRunButtonShowsOnlyWhereTheModeLetsPlayersRun) {
  for (const bool enableRun : {true, false}) {
    SCOPED_TRACE(enableRun ? "running enabled" : "running disabled");
    // The flag belongs to the mode's content, so each value needs a match of its own.
    MatchFixture match(WithMurder([enableRun](GameSettingsData& mode) { mode.enableRun = enableRun; }));
    PlayAlone(match, "Murder", "House");
    auto& input = HudController<InputViewController>(match, "A");
    EXPECT_EQ(input.controlsUI.runButton->gameObject().activeSelf(), enableRun);  // as the scene starts
    // The same call is made for both values: jump shows either way, but the run button needs both
    // this request and the mode's enableRun.
    match.On("A", [&] { input.SetActiveControl(true, false, true, false); });
    EXPECT_EQ(input.controlsUI.runButton->gameObject().activeSelf(), enableRun);
    EXPECT_FALSE(input.controlsUI.crouchButton->gameObject().activeSelf());
    EXPECT_TRUE(input.controlsUI.jumpButton->gameObject().activeSelf());
    EXPECT_TRUE(input.controlsUI.joystickArea->activeSelf());
    // A second way to switch the run button on; it must respect the mode's flag as well.
    match.On("A", [&] { match.controller("A")->SubControllers()->SetActiveRunButton(true); });
    EXPECT_EQ(input.controlsUI.runButton->gameObject().activeSelf(), enableRun);
    // Even where running is enabled the flag is only a permission, and this call still hides the
    // button.
    match.On("A", [&] { input.SetActiveControl(false, true, false, false); });
    EXPECT_FALSE(input.controlsUI.runButton->gameObject().activeSelf());
  }
}

TEST(ControlsPanel, ShowAndHideSwitchTheWholePanel) {
  MatchFixture match;
  PlayAlone(match, "Murder", "House");
  match.On("A", [&] { match.controller("A")->SubControllers()->HideAllControls(); });
  // The jump button serves as the sample for the whole panel.
  EXPECT_FALSE(Shown(match, "A", "jumpButton"));
  EXPECT_TRUE(match.Saw("A", "controls", {{"shown", false}}));
  match.On("A", [&] { match.controller("A")->SubControllers()->ShowAllControls(); });
  EXPECT_TRUE(Shown(match, "A", "jumpButton"));
}

TEST(HealthPanel, ShowsTheValueOnlyWhereTheModeHasAHealthBar) {
  struct Case {
    const char* mode;
    const char* map;
    bool healthBar;
  };
  // One mode without a health bar and one with it: the same "75" must stay hidden in Murder and
  // appear in DeathMatch.
  for (const Case& c : {Case{"Murder", "House", false}, Case{"DeathMatch", "Arena", true}}) {
    SCOPED_TRACE(c.mode);
    MatchFixture match;
    PlayAlone(match, c.mode, c.map);
    MatchSubControllers& parts = *match.controller("A")->SubControllers();
    match.On("A", [&] { parts.UpdateHealthUI("75"); });
    EXPECT_EQ(Shown(match, "A", "health"), c.healthBar);
    if (c.healthBar) {
      EXPECT_EQ(Widget<engine::Text>(match, "A", "health")->text(), "75");
    }
    match.On("A", [&] { parts.UpdateHealthUI(""); });
    EXPECT_FALSE(Shown(match, "A", "health"));
  }
}

// A flash rises to alpha 0.8 in 0.2 s, holds until 0.3 s and is faded out by 0.6 s; its object is
// switched off a little later. The samples sit between those moments, so a change to the timing
// means moving them too.
TEST(HealthPanel, PainFlashesUpFadesAndGoesAndStartsOverOnANewHit) {
  MatchFixture match;
  PlayAlone(match, "Murder", "House");  // no health bar, but pain all the same
  MatchSubControllers& parts = *match.controller("A")->SubControllers();
  const engine::Image& pain = *Widget<engine::Image>(match, "A", "pain");
  // Each call adds to the time already run: 0.1, then 0.14, reads the image at 0.24 s.
  const auto alphaAfter = [&](double seconds) {
    match.RunFor(seconds);
    return pain.alpha();
  };
  match.On("A", [&] { parts.ActivePainScreen(); });
  EXPECT_TRUE(pain.gameObject().activeSelf());
  const float rising = alphaAfter(0.1);
  EXPECT_GT(rising, 0.0f);
  EXPECT_LT(rising, 0.8f);
  EXPECT_NEAR(alphaAfter(0.14), 0.8f, 1e-4f);  // at 0.24 s: risen in 0.2 s, held until 0.3 s
  const float falling = alphaAfter(0.2);       // 0.44 s
  EXPECT_GT(falling, 0.0f);
  EXPECT_LT(falling, 0.8f);
  EXPECT_NEAR(alphaAfter(0.22), 0.0f, 1e-4f);  // 0.66 s: faded out by 0.6 s
  // Already transparent but still active: switching the object off is a separate step, expected
  // between 0.66 s and 0.73 s.
  EXPECT_TRUE(pain.gameObject().activeSelf());
  match.RunFor(0.07);  // 0.73 s
  EXPECT_FALSE(pain.gameObject().activeSelf());

  match.On("A", [&] { parts.ActivePainScreen(); });
  match.RunFor(0.4);
  match.On("A", [&] { parts.ActivePainScreen(); });  // a second hit while the first fades
  // 0.25 s into the second flash is its hold, so alpha is 0.8. Had the first flash carried on,
  // this would be its 0.65 s, where alpha is 0.
  EXPECT_NEAR(alphaAfter(0.25), 0.8f, 1e-4f);
  match.RunFor(0.4);  // 0.65 s into the second flash, 1.05 s after the first
  // The first flash would have switched the object off by 0.73 s of its own time. That step must
  // have been dropped on the new hit, or the image would be gone here.
  EXPECT_TRUE(pain.gameObject().activeSelf());
  // Now 0.75 s into the second flash, past its own switch-off.
  match.RunFor(0.1);
  EXPECT_FALSE(pain.gameObject().activeSelf());
}

// Times count from the OpenInitializationScreen call. The fader hides everything at first, is
// lifting at 0.15 s and has gone by 0.55 s; the panel stays opaque until at least 2.45 s, is part
// faded at 2.75 s and closed by 3.05 s.
TEST(LoadScreen, TheInitializationScreenShowsTheMapThenFadesAway) {
  MatchFixture match;
  PlayAlone(match, "Murder", "House");
  EXPECT_FALSE(match.Events("A", "init_screen").empty());
  auto& screen = HudController<LoadScreenController>(match, "A");
  InitializationUI& ui = screen.initializationUI;
  // The match start has already run this screen once. Resetting the name ensures that the "House"
  // read at 0.15 s was written by the second opening.
  ui.initializationMapName->SetText("");
  match.On("A", [&] { screen.OpenInitializationScreen(); });  // as the scene start does

  match.RunFor(0.05);
  EXPECT_TRUE(ui.IsShown());
  // The name is filled in behind the opaque fader, so the player does not see it change.
  EXPECT_EQ(ui.initializationMapName->text(), "");
  EXPECT_FLOAT_EQ(ui.initializationFader->alpha(), 1.0f);
  match.RunFor(0.1);  // 0.15 s
  EXPECT_EQ(ui.initializationMapName->text(), "House");
  EXPECT_LT(ui.initializationFader->alpha(), 1.0f);
  match.RunFor(0.4);  // 0.55 s
  EXPECT_FLOAT_EQ(ui.initializationFader->alpha(), 0.0f);
  match.RunFor(1.9);  // 2.45 s
  EXPECT_FLOAT_EQ(ui.initializationPanel->alpha(), 1.0f);
  match.RunFor(0.3);  // 2.75 s
  EXPECT_GT(ui.initializationPanel->alpha(), 0.0f);
  EXPECT_LT(ui.initializationPanel->alpha(), 1.0f);
  EXPECT_TRUE(ui.IsShown());
  match.RunFor(0.3);  // 3.05 s
  EXPECT_FALSE(ui.IsShown());
}

TEST(LoadScreen, TheQuitFaderCoversTheScreenEvenWhileTheStartScreenFadesAway) {
  MatchFixture match;
  PlayAlone(match, "Murder", "House");
  auto& screen = HudController<LoadScreenController>(match, "A");
  InitializationUI& ui = screen.initializationUI;
  match.On("A", [&] { screen.OpenInitializationScreen(); });
  // Stops just before the start screen begins to fade, so the quit fader has to cancel a fade that
  // is about to happen.
  match.RunFor(2.45);
  match.On("A", [&] { match.controller("A")->SubControllers()->OpenQuitFader(); });
  EXPECT_TRUE(match.Saw("A", "quit_fader", nlohmann::json::object()));
  // The map's name and picture are hidden at once, while the fader is still rising over the panel.
  EXPECT_FALSE(ui.initializationMapName->gameObject().activeSelf());
  EXPECT_FALSE(ui.initializationMapImage->gameObject().activeSelf());
  match.RunFor(0.1);
  EXPECT_GT(ui.initializationFader->alpha(), 0.0f);
  match.RunFor(0.1);  // past 0.15 s, and past the moment the start screen would fade
  EXPECT_FLOAT_EQ(ui.initializationFader->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(ui.initializationPanel->alpha(), 1.0f);
  // 3.15 s after the start screen opened. Left to itself it would have closed by 3.05 s, so still
  // being shown proves that its ending was cancelled.
  match.RunFor(0.5);
  EXPECT_TRUE(ui.IsShown());
}

// Walks through the menu as a player would: open it, read the rules, go back, list the players,
// close. The menu and its open button take turns, so one is hidden whenever the other shows.
TEST(InGameMenu, ShowsTheServerTheModeTheRulesAndThePlayers) {
  MatchFixture match;
  match.Gather("Evening", Room("Murder", "House"), {"A", "B"});
  match.RunFor(1.0);
  EXPECT_FALSE(Shown(match, "A", "menuPanel"));
  Press(match, "A", "openMenuButton");
  EXPECT_TRUE(Shown(match, "A", "menuPanel"));
  EXPECT_FALSE(Shown(match, "A", "openMenuButton"));
  EXPECT_TRUE(Shown(match, "A", "menuPanels", 0));
  // The 2 counts the players gathered, A and B.
  EXPECT_EQ(Widget<engine::Text>(match, "A", "serverGame")->text(), "Murder | 2/10 players");
  EXPECT_EQ(Widget<engine::Text>(match, "A", "serverName")->text(), "Evening");
  EXPECT_TRUE(engine::WidgetInteractable(engine::FindWidget(match.device("A").world(), "voteMenuButton")));

  Press(match, "A", "rulesMenuButton");
  EXPECT_TRUE(Shown(match, "A", "rulesPanel"));
  EXPECT_FALSE(Shown(match, "A", "menuPanels", 0));
  const auto& english = *ShippedContent().Get<engine::LocaleTable>().Find("en");
  // The text is looked up under the mode's name plus "Rules", which HudTexts checks for every mode
  // and language.
  EXPECT_EQ(Widget<engine::Text>(match, "A", "rules")->text(), english.at("MurderRules"));

  Press(match, "A", "backToMenuButtons", 4);
  Press(match, "A", "playersListMenuButton");
  std::set<std::string> rows;
  for (const auto& row : HudController<InGameMenu>(match, "A").menuUI.playerList->elements) {
    // Inactive rows are skipped, so the list may hold more row objects than there are players. The
    // set makes the comparison independent of row order.
    if (row->gameObject().activeSelf()) rows.insert(row->playerName->text());
  }
  EXPECT_EQ(rows, (std::set<std::string>{match.DisplayName("A"), match.DisplayName("B")}));

  Press(match, "A", "closeButtons", 1);
  EXPECT_FALSE(Shown(match, "A", "menuPanel"));
  EXPECT_TRUE(Shown(match, "A", "openMenuButton"));
}

// Music is stored while the slider moves, sensitivity and sound when the settings panel closes.
// Keys begin with the user's name, and each device has its own store.
TEST(InGameMenu, SettingsChangedInTheMatchAreStoredForThePlayer) {
  MatchFixture match;
  match.Gather("R1", Room("Murder", "House"), {"A", "B"});
  match.RunFor(0.5);
  Press(match, "A", "openMenuButton");
  Press(match, "A", "settingsMenuButton");
  std::string user;
  match.On("A", [&] { user = SaveManager::GetUser().value_or(""); });
  ASSERT_FALSE(user.empty());
  const engine::PreferenceStore& prefs = SaveManager::Store(match.device("A"));

  match.On("A", [&] { Widget<engine::Slider>(match, "A", "music")->Drag(0.6f); });
  // The fallback -1 differs from each value dragged to here, so a key that was not written cannot
  // pass.
  EXPECT_FLOAT_EQ(prefs.GetFloat(user + "MusicVolume", -1.0f), 0.6f);  // at once
  match.On("A", [&] {
    Widget<engine::Slider>(match, "A", "sensitivity")->Drag(3.5f);
    Widget<engine::Slider>(match, "A", "sound")->Drag(0.3f);
  });
  // Not stored yet; without this check the later one could not show that closing does the storing.
  EXPECT_NE(prefs.GetFloat(user + "Sensitivity", -1.0f), 3.5f);
  Press(match, "A", "closeButtons", 2);  // closing stores the rest
  EXPECT_FLOAT_EQ(prefs.GetFloat(user + "Sensitivity", -1.0f), 3.5f);
  EXPECT_FLOAT_EQ(prefs.GetFloat(user + "SoundsVolume", -1.0f), 0.3f);
  match.On("A", [&] { EXPECT_FLOAT_EQ(Settings::GetSensitivity(), 3.5f); });
  const engine::PreferenceStore& other = SaveManager::Store(match.device("B"));
  EXPECT_FALSE(other.HasKey(match.DisplayName("A") + "MusicVolume"));
  // B runs in the same process as A, so this guards against A's music volume leaking through the
  // static Settings; B still reads 0.15.
  match.On("B", [&] { EXPECT_FLOAT_EQ(Settings::GetMusicVolume(), 0.15f); });
}

// Editing changes the editor's copy of the buttons, and Save carries the new sizes to the live
// ones. The header is green while there are unsaved changes and white again after saving.
TEST(InGameMenu, TheLayoutEditorShowsTheModesButtonsAndSavesForTheLiveOnes) {
  MatchFixture match;
  PlayAlone(match, "Murder", "House");  // buttons 0 to 3
  Press(match, "A", "openMenuButton");
  Press(match, "A", "settingsMenuButton");
  EXPECT_TRUE(Shown(match, "A", "editorButtons", 3));
  EXPECT_FALSE(Shown(match, "A", "editorButtons", 4));
  auto& menu = HudController<InGameMenu>(match, "A");
  EXPECT_EQ(menu.settingsUIController->currentGameTag, "Murder");

  Press(match, "A", "editorButtons", 2);  // Jump: one size larger
  EXPECT_EQ(Widget<engine::Text>(match, "A", "saveButtonsHeader")->color(), glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
  Press(match, "A", "editorButtons", 0);  // Fire, a button of the weapon HUD
  const auto sizeOf = [&](const char* button) {
    return Widget<engine::RectTransform>(match, "A", button)->sizeDelta().x;
  };
  // Measured after the edits and before Save, so any growth comes from saving. Jump and fire
  // belong to different parts of the HUD, and both must follow.
  const float jumpBefore = sizeOf("jumpButton");
  const float fireBefore = sizeOf("fireButton");
  Press(match, "A", "saveButtons");
  EXPECT_GT(sizeOf("jumpButton"), jumpBefore);
  EXPECT_GT(sizeOf("fireButton"), fireBefore);
  EXPECT_EQ(Widget<engine::Text>(match, "A", "saveButtonsHeader")->color(), glm::vec4(1.0f));
  // The key joins the mode's tag, the button and "scale". The default -5 differs from the expected
  // 3, so a missing key fails.
  match.On("A", [&] { EXPECT_EQ(SaveManager::GetInt("MurderJumpscale", -5, true), 3); });
}

TEST(ModeHud, TheModesTemplateIsInstantiatedUnderTheHudParent) {
  MatchFixture match(WithMurder([](GameSettingsData& mode) { mode.hud = "MurderHUD"; }));
  PlayAlone(match, "Murder", "House");
  GameController& controller = *match.controller("A");
  HUDBase* hud = nullptr;
  match.On("A", [&] { hud = controller.GameMode()->CreateHUD<HUDBase>(); });
  ASSERT_NE(hud, nullptr);
  // The instance keeps the template's name, with nothing added to it.
  EXPECT_EQ(hud->gameObject().name(), "MurderHUD");
  EXPECT_EQ(hud->gameObject().parent(), &controller.HUDParent()->gameObject());

  // A mode that names no template gets null from CreateHUD rather than an error.
  MatchFixture plain(WithMurder([](GameSettingsData& mode) { mode.hud.clear(); }));
  PlayAlone(plain, "Murder", "House");
  plain.On("A", [&] { EXPECT_EQ(plain.controller("A")->GameMode()->CreateHUD<HUDBase>(), nullptr); });
}

// Guards the shipped content: a new mode or language fails here until both texts exist, for
// example "Murder" and "MurderRules" in each language.
TEST(HudTexts, EveryModeHasItsNameAndRulesInEveryLanguage) {
  const auto& locales = ShippedContent().Get<engine::LocaleTable>();
  for (const GameSettingsData& mode : ShippedContent().Get<MatchContent>().modes) {
    const std::string name(EnumName(mode.gameType));
    for (const std::string_view language : engine::kLanguages) {
      const auto& texts = *locales.Find(language);
      EXPECT_TRUE(texts.contains(name)) << name << " in " << language;
      EXPECT_TRUE(texts.contains(name + "Rules")) << name << "Rules in " << language;
    }
  }
}

}  // namespace
}  // namespace tavro::game::testing
