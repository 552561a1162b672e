/*
 * Drives the settings on a device without a backend and watches them arrive in the display
 * settings, the localization store, the volume events and the settings popup. Each test starts
 * from an empty directory, so values it has not set are defaults. Tests about persistence end one
 * Handset and start another on the same directory, then call Settings::Load to bring the stored
 * values back.
 */
#include <gtest/gtest.h>

#include "game/account/display_settings.h"
#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "game/account/settings_ui.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/locale_table.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "test_support.h"

namespace tavro::test {
namespace {

using game::DisplaySettings;
using game::SaveManager;
using game::Settings;

// A phone without a backend: settings need only the preference file.
struct Handset {
  Handset(const std::filesystem::path& dir, const std::string& systemLanguage = "en") {
    engine::DeviceOptions options;
    options.dataDirectory = dir;
    options.systemLanguage = systemLanguage;
    device = std::make_unique<engine::Device>(options);
    // Loaded once and shared read-only by every Handset in the process, which spares the tests
    // from reading the locale files again.
    static const auto table =
        std::make_shared<const engine::LocaleTable>(engine::LoadLocaleTable(SourceDir() / "content" / "locales"));
    device->Emplace<engine::LocalizationStore>(table, systemLanguage);
    // The scope has to be open before SetUser, which is not told which device it is meant for.
    scope = std::make_unique<engine::Device::Scope>(*device);
    SaveManager::SetUser("ann");
  }
  // Declared before the scope so that it is destroyed after it; the scope refers to this device.
  std::unique_ptr<engine::Device> device;
  std::unique_ptr<engine::Device::Scope> scope;
};

TEST(SettingsTest, LanguageFollowsTheSystemUntilChosen) {
  TempDir dir;
  {
    Handset phone(dir.path(), "uk-UA");
    Settings::Load();
    EXPECT_EQ(phone.device->Get<engine::LocalizationStore>().CurrentLanguage(), "uk");
    // The default of -1 would show that nothing was stored. Loading has saved the language derived
    // from the system, with "uk-UA" reduced to "uk" at index 3.
    EXPECT_EQ(SaveManager::GetInt("Language", -1, false), 3);
    Settings::SetLanguage(0);
  }
  Handset phone(dir.path(), "uk-UA");
  Settings::Load();
  // The stored choice of index 0 wins over the system language, which is still Ukrainian.
  EXPECT_EQ(phone.device->Get<engine::LocalizationStore>().CurrentLanguage(), "en");

  // The region suffix is ignored, and languages without a match fall back to index 0, English.
  const std::pair<const char*, int> systems[] = {{"ru", 1}, {"uk", 3}, {"tr-TR", 0}, {"de", 0}};
  for (const auto& [system, index] : systems) {
    TempDir fresh;
    Handset other(fresh.path(), system);
    EXPECT_EQ(Settings::GetCurrentLanguage(), index) << system;
  }
}

TEST(SettingsTest, FrameRateCapFollowsTheVerticalSync) {
  TempDir dir;
  Handset phone(dir.path());
  struct Case {
    int index;
    int vSync;
    int target;
  };
  // The indexes stand for 60, 120 and 144, and one out of range is moved to the nearest end: 7
  // gives 144 and -1 gives 60. The rate is multiplied by the vsync count, with 0 counting as 1, so
  // index 2 at vsync 2 is 144 * 2 = 288.
  for (const Case c : {Case{2, 2, 288}, Case{1, 0, 120}, Case{0, 1, 60}, Case{7, 1, 144}, Case{-1, 3, 180}}) {
    DisplaySettings::Current().vSyncCount = c.vSync;
    Settings::SetTargetFPS(c.index);
    EXPECT_EQ(DisplaySettings::Current().targetFrameRate, c.target) << c.index << " at vsync " << c.vSync;
  }
}

TEST(SettingsTest, NativeResolutionIsTheSizeRememberedFirst) {
  TempDir dir;
  Handset phone(dir.path());
  auto& display = DisplaySettings::Current();
  // Must come before the first change, since it remembers the size that index 0 later restores.
  Settings::LoadScreenResolution();
  Settings::SetScreenResolution(3);
  EXPECT_EQ(display.screenWidth, 1280);
  EXPECT_EQ(display.screenHeight, 720);
  Settings::SetScreenResolution(0);
  EXPECT_EQ(display.screenWidth, DisplaySettings::kDefaultWidth);
  EXPECT_EQ(display.screenHeight, DisplaySettings::kDefaultHeight);
  Settings::SetScreenResolution(9);
  EXPECT_EQ(display.screenWidth, DisplaySettings::kDefaultWidth) << "an unknown index changes nothing";
}

TEST(SettingsTest, TemporarySensitivityIsNotStored) {
  TempDir dir;
  {
    Handset phone(dir.path());
    EXPECT_FLOAT_EQ(Settings::GetSensitivity(), 1.0f);
    Settings::Load();
    // With nothing stored, loading puts 2.0 in place of the initial 1.0.
    EXPECT_FLOAT_EQ(Settings::GetSensitivity(), 2.0f);
    Settings::SetSensitivity(3.5f, true);
    // The second argument decides whether the value is stored. This one changes the running value
    // only, so the restart below finds 3.5 again.
    Settings::SetSensitivity(0.4f, false);
    EXPECT_FLOAT_EQ(Settings::GetSensitivity(), 0.4f);
  }
  Handset phone(dir.path());
  Settings::Load();
  EXPECT_FLOAT_EQ(Settings::GetSensitivity(), 3.5f);
}

TEST(SettingsTest, LoadingAnnouncesEveryVolume) {
  TempDir dir;
  Handset phone(dir.path());
  // Set before anyone subscribes, so the list holds just what loading announces. The other two
  // volumes come out at their defaults, 0.5 and 1.0.
  Settings::SetMusicVolume(0.8f);
  std::vector<std::pair<char, float>> heard;
  auto sounds = Settings::OnSoundsVolumeChanged().Subscribe([&](float v) { heard.emplace_back('s', v); });
  auto music = Settings::OnMusicVolumeChanged().Subscribe([&](float v) { heard.emplace_back('m', v); });
  auto voice = Settings::OnVoiceVolumeChanged().Subscribe([&](float v) { heard.emplace_back('v', v); });
  Settings::LoadVolumeSettings();
  EXPECT_EQ(heard, (std::vector<std::pair<char, float>>{{'s', 0.5f}, {'m', 0.8f}, {'v', 1.0f}}));
}

TEST(SettingsTest, PopupShowsAndAppliesTheSettings) {
  TempDir dir;
  Handset phone(dir.path());
  Settings::SetQuality(4);
  Settings::SetMusicVolume(0.3f);
  auto& ui = phone.device->CreateObject("menuUI").AddComponent<game::SettingsUI>();
  ui.OpenSettingsPopup();
  const auto& world = phone.device->world();
  EXPECT_EQ(engine::FindWidget<engine::Dropdown>(world, "graphicsQuality")->value(), 4);
  auto* music = engine::FindWidget<engine::Slider>(world, "musicVolume");
  EXPECT_FLOAT_EQ(music->value(), 0.3f);

  // A choice in the dropdown takes effect at once, without closing the popup.
  ASSERT_TRUE(engine::FindWidget<engine::Dropdown>(world, "graphicsQuality")->Choose(2));
  EXPECT_EQ(Settings::GetCurrentQuality(), 2);
  EXPECT_EQ(DisplaySettings::Current().QualityLevel(), 2);
  // Moves the slider without telling its listeners, so 0.9 can reach the settings only when
  // closing the popup reads the slider.
  music->SetValueWithoutNotify(0.9f);
  ui.CloseSettingsPopup();
  EXPECT_FLOAT_EQ(Settings::GetMusicVolume(), 0.9f);
  EXPECT_FALSE(ui.settingsPopup->activeSelf());
}

}  // namespace
}  // namespace tavro::test
