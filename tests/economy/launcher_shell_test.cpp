/*
 * Tests the launcher around the match: the menu's panels, the parental lock, the intro, the
 * loading overlay, the sound table and the themes. A shared fixture signs in one phone, waits for
 * the mode list and keeps the user name, which prefixes the stored settings keys. Tests act inside
 * On through bar buttons, fields or messages, then read back widgets, logged events and the
 * preference store. The parts meet in the menu: lock and theme both decide the label colours, and
 * the lock can turn an opening into a PIN prompt.
 */
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/vec4.hpp>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/shop.h"
#include "game/launcher/intro.h"
#include "game/launcher/launcher_skins.h"
#include "game/launcher/menu.h"
#include "game/launcher/parent_control.h"
#include "game/launcher/pin_hash.h"
#include "game/launcher/popups.h"
#include "game/match/audio_manager.h"
#include "game/match/game_settings.h"
#include "game/match/main_settings.h"
#include "game/match/sound_table.h"
#include "game/social/friends.h"
#include "game/social/profile.h"
#include "match_fixture.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/prefs/preference_store.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game::testing {
namespace {

constexpr double kShellSignInTimeout = 10.0;

// Compares channel by channel with a tolerance of 1e-4, because a tweened colour need not land on
// exactly the same floats.
bool ShellColorNear(const glm::vec4& a, const glm::vec4& b) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > 1e-4f) return false;
  }
  return true;
}

// A missing widget counts as not shown. activeInHierarchy also requires the parents to be active,
// so a panel under a hidden parent is reported as hidden.
bool ShellWidgetShown(engine::Device& device, const char* field) {
  const engine::GameObject* object = engine::FindWidget(device.world(), field).gameObject();
  return object != nullptr && object->activeInHierarchy();
}

// One signed-in phone on its launcher, the menu already on the mode list.
class LauncherShell : public ::testing::Test {
 protected:
  LauncherShell() {
    fixture_.AddDevice("A");
    // This wait makes Games the starting panel of each test. The lock test relies on it when it
    // expects a refused opening to leave Games current.
    EXPECT_TRUE(
        fixture_.RunUntil([this] { return menu().currentPanel() == LauncherPanel::Games; }, kShellSignInTimeout));
    fixture_.On("A", [this] { user_ = SaveManager::GetUser().value_or(""); });
  }

  engine::Device& A() { return fixture_.device("A"); }
  Menu& menu() { return *Menu::Instance(A()); }
  ParentControl& lock() { return *ParentControl::instance(A()); }
  LauncherSkins& themes() { return *LauncherSkins::instance(A()); }
  const engine::PreferenceStore& prefs() { return SaveManager::Store(A()); }
  bool Shown(const char* field) { return ShellWidgetShown(A(), field); }
  void Do(const std::function<void()>& fn) { fixture_.On("A", fn); }
  // The button is looked up by the panel's enum value, so leftBarButtons has to keep the order of
  // LauncherPanel.
  void PressBar(LauncherPanel panel) {
    Do([&] { engine::FindWidget<engine::Button>(A().world(), "leftBarButtons", std::size_t(panel))->Press(); });
  }
  glm::vec4 LabelColor(LauncherPanel panel) { return menu().labels[static_cast<std::size_t>(panel)]->color(); }
  // Answers the one-time question with yes, fills in the lock form as a
  // parent does and presses enable.
  void EnableLock(const std::string& pin, const std::string& repeated, const std::vector<int>& elements) {
    Do([&] {
      lock().SetParentControlAnswer(true);
      // Toggles are only switched on here, never off, so an element chosen by an earlier call is
      // not cleared by the next.
      for (int element : elements) lock().elementToggles[static_cast<std::size_t>(element)]->SetIsOn(true);
      lock().pinField->SetText(pin);
      lock().pinRepeatField->SetText(repeated);
      lock().EnableParentControl();
    });
  }
  // Types the PIN into the prompt, a different field from the two on the lock form, and submits
  // it. Whether the lock lifts is left for the caller to check.
  void TypePrompt(const std::string& pin) {
    Do([&] {
      lock().pinPromptField->SetText(pin);
      lock().DeactivateParentControl();
    });
  }

  MatchFixture fixture_;
  std::string user_;
};

struct PanelOpening {
  LauncherPanel panel;
  std::optional<bool> turntable;  // none: opening leaves it as it was
  // The screen the opening shows, when the panel has one.
  std::function<bool(engine::Device&)> shows;
  const char* music;
};

TEST_F(LauncherShell, EveryPanelOpensWithItsActionIconAndMusic) {
  auto widget = [](const char* field) {
    return [field](engine::Device& device) { return ShellWidgetShown(device, field); };
  };
  // Rows with nullptr have no screen to look for but are still checked for panel, icon, turntable
  // and music. Friends::Instance() takes no device, so these checks have to run inside On.
  const std::vector<PanelOpening> table{
      {LauncherPanel::Games, true, widget("gamesListPanel"), "Main Menu"},
      {LauncherPanel::Profile, false, [](engine::Device& d) { return Profile::Instance(d)->IsOpen(); }, "Main Menu"},
      {LauncherPanel::Friends, false, [](engine::Device&) { return Friends::Instance()->IsOpen(); }, "Main Menu"},
      {LauncherPanel::Inventory, false, widget("inventoryPanel"), "Main Menu"},
      {LauncherPanel::Shop, false, [](engine::Device& d) { return Shop::Instance(d)->IsOpen(); }, "Shop Menu"},
      {LauncherPanel::Missions, std::nullopt, nullptr, "Main Menu"},
      {LauncherPanel::Deals, std::nullopt, widget("dealsPanel"), "Main Menu"},
      {LauncherPanel::Referrals, std::nullopt, widget("referralsPanel"), "Main Menu"},
      {LauncherPanel::Awards, std::nullopt, nullptr, "Main Menu"},
      {LauncherPanel::Messages, std::nullopt, nullptr, "Main Menu"},
      {LauncherPanel::Leaderboard, std::nullopt, nullptr, "Main Menu"},
      {LauncherPanel::Customization, true, widget("customizationPanel"), "Main Menu"},
      {LauncherPanel::Equipment, std::nullopt, widget("equipmentPanel"), "Main Menu"},
      {LauncherPanel::OtherProfile, std::nullopt, nullptr, "Main Menu"},
  };
  for (const PanelOpening& row : table) {
    const auto index = static_cast<std::size_t>(row.panel);
    SCOPED_TRACE(::testing::Message() << "panel " << index);
    // From the shop, whose music and turntable differ from most panels'.
    const LauncherPanel from = row.panel == LauncherPanel::Shop ? LauncherPanel::Missions : LauncherPanel::Shop;
    Do([&] { menu().OpenPanel(from); });
    // Starts from the opposite of the expected value, so an opening that fails to set the
    // turntable is noticed: a row with true starts at false. A row with none starts at true and
    // must stay there.
    const bool before = !row.turntable.value_or(false);
    // Set only after the starting panel is open, because opening the shop changes the turntable
    // itself.
    Do([&] { menu().turntableOn = before; });
    PressBar(row.panel);
    fixture_.RunFor(0.3);  // the icon tweens

    EXPECT_EQ(menu().currentPanel(), row.panel);
    EXPECT_TRUE(menu().panels[index]->activeSelf());
    EXPECT_FALSE(menu().panels[static_cast<std::size_t>(from)]->activeSelf());
    EXPECT_TRUE(ShellColorNear(menu().icons[index]->color(), menu().selectedColor));
    EXPECT_TRUE(ShellColorNear(menu().icons[static_cast<std::size_t>(from)]->color(), menu().defaultColor));
    EXPECT_EQ(menu().turntableOn, row.turntable.value_or(before));
    if (row.shows) {
      bool shown = false;
      Do([&] { shown = row.shows(A()); });
      EXPECT_TRUE(shown);
    }
    EXPECT_EQ(SoundTable::Of(A()).CurrentMusic(), row.music);
  }
}

TEST_F(LauncherShell, LeavingEquipmentBringsBackTheModelAndTheTurntable) {
  PressBar(LauncherPanel::Equipment);
  EXPECT_FALSE(menu().playerModel->activeSelf());
  // Switched off by hand so that the true below has to come from leaving Equipment; opening
  // Missions alone leaves the turntable as it was.
  Do([&] { menu().turntableOn = false; });
  PressBar(LauncherPanel::Missions);
  EXPECT_TRUE(menu().playerModel->activeSelf());
  EXPECT_TRUE(menu().turntableOn);
  EXPECT_FALSE(Shown("equipmentPanel"));
}

TEST_F(LauncherShell, OpeningTheCurrentPanelChangesNothing) {
  PressBar(LauncherPanel::Shop);
  const auto musicBefore = fixture_.Events("A", "music").size();
  const auto switchesBefore = fixture_.Events("A", "launcher_panel").size();
  // A real opening of the shop would switch this off, so its staying true shows that the second
  // press did nothing.
  Do([&] { menu().turntableOn = true; });
  PressBar(LauncherPanel::Shop);
  EXPECT_EQ(fixture_.Events("A", "music").size(), musicBefore);
  EXPECT_EQ(fixture_.Events("A", "launcher_panel").size(), switchesBefore);
  EXPECT_TRUE(menu().turntableOn);
  EXPECT_TRUE(menu().panels[static_cast<std::size_t>(LauncherPanel::Shop)]->activeSelf());
}

TEST_F(LauncherShell, UpperPanelShowsTheCachedAccount) {
  Do([&] {
    // Cleared first, so that the text checked below has to come from handling the message.
    menu().expCount->SetText("");
    A().messages().Send("OnCompleteLoadInventory");
    EXPECT_EQ(menu().expCount->text(), std::to_string(Backend::GetXP()) + " exp");
    EXPECT_EQ(menu().goldMoney->text(), std::to_string(Backend::GetGC()));
    EXPECT_EQ(menu().silverMoney->text(), std::to_string(Backend::GetSC()));
    EXPECT_EQ(menu().displayName->text(), Backend::GetPlayerDisplayName());
  });
}

// Pairs a menu opener with the lock section that guards it. Three openers share the shop section,
// so locking it must also stop the direct ways to the gold and silver shops.
struct LockedOpener {
  int element;
  void (Menu::*opener)();
};

TEST_F(LauncherShell, TheLockHidesChosenSectionsUntilTheRightPinIsTyped) {
  // A first sign-in asks once whether to set the lock up.
  EXPECT_TRUE(Shown("parentQuestionPanel"));
  EnableLock("2468", "2468",
             {ParentControl::kMessagesElement, ParentControl::kShopElement, ParentControl::kFriendsElement,
              ParentControl::kLeaderboardElement});
  ASSERT_TRUE(lock().isActive);
  EXPECT_FALSE(Shown("parentQuestionPanel"));
  EXPECT_TRUE(Shown("parentSettingsBlocker"));
  const std::vector<LockedOpener> locked{
      {ParentControl::kMessagesElement, &Menu::OpenMessages},
      {ParentControl::kShopElement, &Menu::OpenShop},
      {ParentControl::kShopElement, &Menu::OpenGoldShop},
      {ParentControl::kShopElement, &Menu::OpenSilverShop},
      {ParentControl::kFriendsElement, &Menu::OpenFriendsList},
      {ParentControl::kLeaderboardElement, &Menu::OpenLeaderboard},
  };
  for (const LockedOpener& row : locked) {
    SCOPED_TRACE(::testing::Message() << "element " << row.element);
    Do([&] {
      // Without this the prompt left open by the previous row would satisfy the check below.
      lock().ClosePinPanel();
      (menu().*row.opener)();
    });
    EXPECT_EQ(menu().currentPanel(), LauncherPanel::Games);
    EXPECT_TRUE(Shown("parentPinPanel"));
  }
  EXPECT_EQ(LabelColor(LauncherPanel::Friends), themes().GetDisabledColor());
  // A new theme keeps the locked sections greyed.
  Do([&] { themes().SetSkin(2); });
  EXPECT_EQ(LabelColor(LauncherPanel::Friends), themes().skins[2].disabledColor);
  // Inventory was not chosen for the lock, so it takes the new theme's normal label colour.
  EXPECT_EQ(LabelColor(LauncherPanel::Inventory), themes().skins[2].darkTextColor);
  // Sections left out of the lock open as before.
  Do([&] { menu().OpenInventory(); });
  EXPECT_EQ(menu().currentPanel(), LauncherPanel::Inventory);

  // A wrong PIN leaves both the lock and the prompt in place. The right one lifts the lock, closes
  // the prompt and gives the labels their normal colour back at once.
  TypePrompt("8642");
  EXPECT_TRUE(lock().isActive);
  EXPECT_TRUE(Shown("parentPinPanel"));
  TypePrompt("2468");
  EXPECT_FALSE(lock().isActive);
  EXPECT_FALSE(Shown("parentPinPanel"));
  EXPECT_EQ(LabelColor(LauncherPanel::Friends), themes().GetDarkTextColor());
  Do([&] { menu().OpenFriendsList(); });
  EXPECT_EQ(menu().currentPanel(), LauncherPanel::Friends);
}

TEST_F(LauncherShell, TheLockKeepsOnlyAHashAndOutlivesTheLauncherButNotAnUnlock) {
  EnableLock("2468", "2468", {ParentControl::kFriendsElement});
  // The key starts with the user name, so the lock belongs to a user and not to the phone as a
  // whole.
  const std::string stored = prefs().GetString(user_ + "ParentControlPassword");
  // The typed digits must not appear in the stored text; a PIN can only be checked against it
  // through PinMatches.
  EXPECT_EQ(stored.find("2468"), std::string::npos);
  EXPECT_TRUE(PinMatches(stored, "2468"));
  EXPECT_FALSE(PinMatches(stored, "2469"));
  // The chosen element ids are stored as text with a bar behind them: the friends section, id 2,
  // gives 2|.
  EXPECT_EQ(prefs().GetString(user_ + "DisabledElements"), "2|");

  // The launcher built again (after a match) reads the same lock.
  auto relaunched = [&] {
    ParentControl* fresh = nullptr;
    Do([&] {
      fresh = &ParentControl::Create(A(), nullptr);
      fresh->CheckParentControl();
    });
    return fresh;
  };
  const ParentControl* again = relaunched();
  EXPECT_TRUE(again->isActive);
  EXPECT_EQ(again->disabledElements, std::vector<int>{ParentControl::kFriendsElement});
  EXPECT_TRUE(again->elementToggles[ParentControl::kFriendsElement]->isOn());

  TypePrompt("2468");
  const ParentControl* afterUnlock = relaunched();
  // Setup and state are kept apart: isEnabled stays true because the lock is still configured,
  // while isActive is false because the unlock was stored.
  EXPECT_TRUE(afterUnlock->isEnabled);
  EXPECT_FALSE(afterUnlock->isActive);
}

TEST_F(LauncherShell, AModeChosenInTheListIsCheckedAgainstTheLockedModes) {
  Do([&] {
    lock().SetParentControlAnswer(true);
    // The form is filled in by hand because EnableLock switches section toggles only. Modes have
    // toggles of their own, indexed like gameModes(), and they must be set before
    // EnableParentControl takes in the form.
    lock().gameToggles[1]->SetIsOn(true);
    lock().pinField->SetText("2468");
    lock().pinRepeatField->SetText("2468");
    lock().EnableParentControl();
    const GameSettings* second = MainSettings::Of(A())->gameModes()[1].get();
    // The message carries a pointer to the mode and not its number; the lock has to work out index
    // 1 from it.
    A().messages().Send("SelectGame", second);
  });
  EXPECT_EQ(lock().selectedGame, 1);
  EXPECT_TRUE(lock().IsProtectedGame(1));
  EXPECT_FALSE(lock().IsProtectedGame(0));
}

TEST_F(LauncherShell, EnablingNeedsTheSamePinTwice) {
  // Two empty PINs agree with each other and are refused all the same: a PIN has to be filled in
  // as well as repeated correctly.
  const std::vector<std::pair<std::string, std::string>> refused{{"", ""}, {"1234", "4321"}, {"", "1234"}};
  for (const auto& [pin, repeated] : refused) {
    SCOPED_TRACE(pin + " / " + repeated);
    EnableLock(pin, repeated, {ParentControl::kShopElement});
    EXPECT_FALSE(lock().isEnabled);
    EXPECT_FALSE(lock().IsProtectedElement(ParentControl::kShopElement));
    EXPECT_FALSE(prefs().HasKey(user_ + "ParentControlPassword"));
  }
}

TEST_F(LauncherShell, DisablingNeedsTheStoredPinTwice) {
  EnableLock("2468", "2468", {ParentControl::kShopElement});
  auto disable = [&](const std::string& pin, const std::string& repeated) {
    Do([&] {
      lock().pinField->SetText(pin);
      lock().pinRepeatField->SetText(repeated);
      lock().DisableParentControl();
    });
  };
  // The first attempt has the right PIN but a wrong repeat; in the second both entries agree but
  // the PIN is wrong. Neither may loosen the lock.
  disable("2468", "2460");
  disable("1357", "1357");
  EXPECT_TRUE(lock().isEnabled);
  EXPECT_TRUE(lock().IsProtectedElement(ParentControl::kShopElement));
  disable("2468", "2468");
  EXPECT_FALSE(lock().isEnabled);
  EXPECT_FALSE(lock().IsProtectedElement(ParentControl::kShopElement));
  // The default of -1 tells a stored 0 from a key that is not there.
  EXPECT_EQ(prefs().GetInt(user_ + "ParentControl", -1), 0);
  EXPECT_TRUE(Shown("parentEnableButton"));
  EXPECT_FALSE(Shown("parentDisableButton"));
}

TEST_F(LauncherShell, TheIntroIsShownOncePerUser) {
  ASSERT_TRUE(fixture_.Saw("A", "intro", {{"event", "started"}}));
  ASSERT_TRUE(fixture_.RunUntil([&] { return fixture_.Saw("A", "intro", {{"event", "finished"}}); }, 20.0));
  const Intro& first = *Intro::Instance(A());
  EXPECT_EQ(first.introText->text(), "<size=210><b>Tavro</b></size>");
  EXPECT_FALSE(first.introPanel->activeSelf());

  // Makes a new Intro for the given user and reports whether it is running a little later. The
  // user is set first, so that the new Intro meets this user and not the previous one.
  auto introFor = [&](const std::string& user) {
    Intro* intro = nullptr;
    Do([&] {
      SaveManager::SetUser(user);
      intro = &Intro::Create(A(), nullptr);
    });
    fixture_.RunFor(0.5);
    return intro->IsRunning();
  };
  EXPECT_TRUE(introFor("SecondPlayer"));
  // Back as the first user, whose intro has already been shown, a new Intro stays idle; showing
  // one to SecondPlayer does not change that.
  EXPECT_FALSE(introFor(user_));
}

TEST_F(LauncherShell, TheLoadingOverlayTakesItsTextFromTheMessage) {
  Popups& popups = *Popups::Instance(A());
  // A text payload is shown as it is. A payload of another type, or none at all, gives an empty
  // text instead of an error.
  const std::vector<std::pair<std::function<void()>, std::string>> sends{
      {[&] { A().messages().Send("ShowLoadingText", "Connecting"); }, "Connecting"},
      {[&] { A().messages().Send("ShowLoadingText", 5); }, ""},
      {[&] { A().messages().Send("ShowLoadingText"); }, ""},
  };
  for (const auto& [send, text] : sends) {
    // The stale text gives the empty cases their meaning, since an ignored message would leave it
    // standing. The overlay is not hidden between sends, so the later ones reach it while it is
    // already up.
    Do([&] { popups.loadingText->SetText("stale"); });
    Do(send);
    fixture_.RunFor(0.3);
    EXPECT_EQ(popups.loadingText->text(), text);
    EXPECT_TRUE(popups.loadingTextPanel->activeSelf());
    EXPECT_FLOAT_EQ(popups.loadingTextGroup->alpha(), 1.0f);
  }
  Do([&] { popups.HideLoadingText(); });
  fixture_.RunFor(0.2);
  EXPECT_FALSE(popups.loadingTextPanel->activeSelf());
}

TEST_F(LauncherShell, TheSoundTablePlaysOnlyWhatItHolds) {
  AudioManager& audio = AudioManager::instance(A());
  ASSERT_NE(audio.FindMusic("Main Menu"), nullptr);
  ASSERT_NE(audio.FindMusic("Shop Menu"), nullptr);
  // Music and sounds are looked up separately, so a name held as music is not found as a sound.
  EXPECT_EQ(audio.FindSound("Main Menu"), nullptr);
  const auto sounds = fixture_.Events("A", "sound").size();
  Do([&] { audio.Play("No Such Sound"); });
  EXPECT_EQ(fixture_.Events("A", "sound").size(), sounds);
  Do([&] { audio.Play("Menu Button"); });
  EXPECT_EQ(fixture_.Events("A", "sound").size(), sounds + 1);

  const std::string music = SoundTable::Of(A()).CurrentMusic();
  // An empty name, an unknown one and the name of a sound all leave the current music as it was.
  for (const char* name : {"", "No Such Music", "Menu Button"}) {
    Do([&] { audio.PlayMusic(name); });
    EXPECT_EQ(SoundTable::Of(A()).CurrentMusic(), music) << name;
  }
  // This one call sets both volumes of the AudioManager and also reaches the sound table.
  Do([&] { Settings::SetMusicVolume(0.3f); });
  EXPECT_FLOAT_EQ(audio.musicVolume, 0.3f);
  EXPECT_FLOAT_EQ(audio.soundsVolume, 0.3f);
  EXPECT_FLOAT_EQ(SoundTable::Of(A()).MusicVolume(), 0.3f);
}

TEST_F(LauncherShell, ThemesPaintTheBarAndAreStoredPerUser) {
  EXPECT_EQ(themes().currentSkinId, LauncherSkins::kStartSkin);
  Do([&] { themes().SetSkin(0); });
  EXPECT_EQ(LabelColor(LauncherPanel::Games), themes().skins[0].darkTextColor);
  // Missions is greyed although no lock was set, so the disabled colour is not reserved for locked
  // sections.
  EXPECT_EQ(LabelColor(LauncherPanel::Missions), themes().skins[0].disabledColor);
  EXPECT_EQ(themes().fillImage->color(), themes().skins[0].fillColor);
  EXPECT_EQ(prefs().GetInt(user_ + "LauncherSkin", -1), 0);
  // The last valid theme is 2. EXPECT_THROW sits inside the callback, so the exception is caught
  // before it can leave On, and the failed call must keep theme 0.
  Do([&] { EXPECT_THROW(themes().SetSkin(3), std::out_of_range); });
  EXPECT_EQ(themes().currentSkinId, 0);
}

}  // namespace
}  // namespace tavro::game::testing
