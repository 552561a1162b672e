/*
 * Applies the player's settings on the current device and keeps them through SaveManager. Load()
 * takes each stored value, or its default, to where it works: the localization store,
 * DisplaySettings, the volume events, or the sensitivity held in memory. The remembered login and
 * the language are stored device-wide and the rest per user, so after a change of user Load() must
 * run again to pick up that user's values.
 */
#include "game/account/settings.h"

#include <algorithm>
#include <array>

#include "game/account/cool_extension.h"
#include "game/account/display_settings.h"
#include "game/account/save_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/localization/localization_store.h"

namespace tavro::game {

namespace {

// Lives in memory only, so logged starts out false with each new device object. A default screen
// size of 0 by 0 means that it has not been captured yet. The sensitivity of 1.0 holds until
// LoadSensitivity replaces it with the stored value or 2.0.
struct SettingsState {
  float sensitivity = 1.0f;
  int defaultScreenWidth = 0;
  int defaultScreenHeigh = 0;
  bool logged = false;
  engine::Event<float> onSoundsVolumeChanged;
  engine::Event<float> onMusicVolumeChanged;
  engine::Event<float> onVoiceVolumeChanged;
};

SettingsState& DeviceSettings() {
  auto& device = engine::Device::Current();
  return device.FindOrEmplace<SettingsState>();
}

// The position is what gets saved as "Language", and GetCurrentLanguage relies on positions 1 and
// 3, so reordering would change the language of existing players.
constexpr std::array<const char*, 4> kLanguageCodes = {"en", "ru", "tr-TR", "uk"};

struct Size {
  int width;
  int height;
};
// Saved ids are one higher than the index, since 0 stands for the device's own size: id 1 is
// 1920x1080 and id 5 is 800x450. Reordering changes what saved ids mean.
constexpr std::array<Size, 5> kResolutions = {{{1920, 1080}, {1600, 900}, {1280, 720}, {1024, 576}, {800, 450}}};

// The localization store's answer comes first; a device without that store falls back to its start
// options.
std::string SystemLanguage() {
  auto& device = engine::Device::Current();
  if (const auto* store = device.Find<engine::LocalizationStore>()) return store->SystemLanguage();
  return device.options().systemLanguage;
}

// The character after the prefix has to be a dash or underscore, so "uk_UA" matches "uk" while
// "ukr" does not. Case matters.
bool IsLanguage(const std::string& code, std::string_view language) {
  // "uk" and regional forms such as "uk-UA".
  return code == language || (code.size() > language.size() && code.compare(0, language.size(), language) == 0 &&
                              (code[language.size()] == '-' || code[language.size()] == '_'));
}

}  // namespace

// Returns a reference into the device's state, as the getters below do: assigning through it
// changes memory but saves nothing.
float& Settings::sensitivity() { return DeviceSettings().sensitivity; }
float Settings::defaultSensetivity() { return 2.0f; }
int& Settings::defaultScreenWidth() { return DeviceSettings().defaultScreenWidth; }
int& Settings::defaultScreenHeigh() { return DeviceSettings().defaultScreenHeigh; }
bool& Settings::logged() { return DeviceSettings().logged; }

engine::Event<float>& Settings::OnSoundsVolumeChanged() { return DeviceSettings().onSoundsVolumeChanged; }
engine::Event<float>& Settings::OnMusicVolumeChanged() { return DeviceSettings().onMusicVolumeChanged; }
engine::Event<float>& Settings::OnVoiceVolumeChanged() { return DeviceSettings().onVoiceVolumeChanged; }

// Language, quality and volumes go through their setters, so loading also writes them back,
// defaults included. Sensitivity, resolution and frame rate are only read.
void Settings::Load() {
  CoolExtension::Init();
  LoadLanguage();
  LoadSensitivity();
  LoadScreenResolution();
  LoadTargetFPS();
  LoadVolumeSettings();
  SetQuality(GetCurrentQuality());
}

// --- Remembered login -------------------------------------------------------

void Settings::RememberAccount(const std::string& log, const std::string& secret) {
  // Stored without the user prefix because CheckLogin needs both values before anyone has signed
  // in.
  SaveManager::SaveString(logKey, log, false);
  SaveManager::SaveString(passKey, secret, false);
  // A rotated device token must survive a crash: the old one no longer works.
  SaveManager::Save();
}

// Both parts must be present; a login name without its secret counts as nothing remembered.
bool Settings::HaveLoginData() { return SaveManager::isSaved(logKey, false) && SaveManager::isSaved(passKey, false); }

// An empty optional means the key is missing, which differs from a stored empty string.
std::optional<std::string> Settings::GetLogin() {
  if (!SaveManager::isSaved(logKey, false)) return std::nullopt;
  return SaveManager::GetString(logKey, "", false);
}

std::optional<std::string> Settings::GetPass() {
  if (!SaveManager::isSaved(passKey, false)) return std::nullopt;
  return SaveManager::GetString(passKey, "", false);
}

void Settings::ClearLoginData() {
  // The keys are device-wide, so they are deleted as such whoever is signed in.
  SaveManager::Delete(logKey, false);
  SaveManager::Delete(passKey, false);
  // Written at once, so a crash before the end of the frame cannot bring the erased login back.
  SaveManager::Save();
}

// --- Language ---------------------------------------------------------------

std::string Settings::LanguageCode(int index) {
  // An index outside the table gives English instead of reading past the array.
  return index >= 0 && index < static_cast<int>(kLanguageCodes.size()) ? kLanguageCodes[index] : "en";
}

bool Settings::IsSystemLanguage(std::string_view language) { return IsLanguage(SystemLanguage(), language); }

int Settings::GetCurrentLanguage() {
  const std::string system = SystemLanguage();
  // The numbers are positions in kLanguageCodes: a system language of "uk-UA" gives 3, and one
  // that is neither Russian nor Ukrainian gives 0, English. A saved choice overrides this.
  const int fallback = IsLanguage(system, "ru") ? 1 : IsLanguage(system, "uk") ? 3 : 0;
  return SaveManager::GetInt("Language", fallback, false);
}

void Settings::SetLanguage(int index) {
  // Without a localization store the choice is still saved, just not applied.
  if (auto* store = engine::Device::Current().Find<engine::LocalizationStore>()) {
    store->SetLanguage(LanguageCode(index));
  }
  SaveManager::SaveInt("Language", index, false);
}

void Settings::LoadLanguage() { SetLanguage(GetCurrentLanguage()); }

// --- Sensitivity ------------------------------------------------------------

float Settings::GetSensitivity() { return sensitivity(); }

// With save false the value lasts until the next LoadSensitivity, which suits trying out a slider.
void Settings::SetSensitivity(float value, bool save) {
  sensitivity() = value;
  if (save) SaveManager::SaveFloat("Sensitivity", value);
}

void Settings::LoadSensitivity() { sensitivity() = SaveManager::GetFloat("Sensitivity", defaultSensetivity()); }

// --- Screen resolution ------------------------------------------------------

int Settings::GetScreenResolution() { return SaveManager::GetInt("screenResolution", 0, true); }

void Settings::SetScreenResolution(int id) {
  // Must be saved first, because LoadScreenResolution reads the id back from the store.
  SaveManager::SaveInt("screenResolution", id, true);
  LoadScreenResolution();
}

void Settings::LoadScreenResolution() {
  auto& display = DisplaySettings::Current();
  // Captured once, before SetResolution below overwrites the display's size. Capturing later could
  // take a chosen 1280x720 for the device's own size, and id 0 could not lead back.
  if (defaultScreenWidth() == 0 && defaultScreenHeigh() == 0) {
    defaultScreenWidth() = display.screenWidth;
    defaultScreenHeigh() = display.screenHeight;
  }
  const int id = GetScreenResolution();
  if (id == 0) {
    display.SetResolution(defaultScreenWidth(), defaultScreenHeigh(), true);
  } else if (id >= 1 && id <= static_cast<int>(kResolutions.size())) {
    // Id 3 takes index 2, which is 1280x720. Ids outside 0 to 5 leave the display as it is.
    const Size size = kResolutions[static_cast<std::size_t>(id - 1)];
    display.SetResolution(size.width, size.height, true);
  }
}

// --- Frame-rate cap ---------------------------------------------------------

int Settings::GetTargetFPS() { return std::min(SaveManager::GetInt(TARGET_FPS, 0, true), 2); }

void Settings::SetTargetFPS(int id) {
  // Saved before LoadTargetFPS, which reads the id back through GetTargetFPS.
  SaveManager::SaveInt(TARGET_FPS, id, true);
  LoadTargetFPS();
}

void Settings::LoadTargetFPS() {
  auto& display = DisplaySettings::Current();
  const int id = GetTargetFPS();
  // Ids 0, 1 and 2 give 60, 120 and 144. GetTargetFPS lowers larger ids to 2, and negative ones
  // end up at 60.
  const int base = id == 2 ? 144 : id == 1 ? 120 : 60;
  // Sync counts of 0 and 1 leave the base alone; a count of 2 with id 1 gives a cap of 240.
  const int step = display.vSyncCount < 2 ? 1 : display.vSyncCount;
  display.targetFrameRate = base * step;
}

// --- Quality ----------------------------------------------------------------

int Settings::GetCurrentQuality() { return SaveManager::GetInt("Quality", 3, true); }

void Settings::SetQuality(int quality) {
  DisplaySettings::Current().SetQualityLevel(quality, true);
  SaveManager::SaveInt("Quality", quality, true);
}

// --- Volumes ----------------------------------------------------------------

float Settings::GetSoundsVolume() { return SaveManager::GetFloat("SoundsVolume", 0.5f); }
float Settings::GetMusicVolume() { return SaveManager::GetFloat("MusicVolume", 0.15f); }
float Settings::GetVoiceChatVolume() { return SaveManager::GetFloat("VoiceChatVolume", 1.0f); }

void Settings::SetSoundsVolume(float value) {
  // Stored before the event, so a listener that calls GetSoundsVolume() already gets the new
  // value. The other two volume setters keep the same order.
  SaveManager::SaveFloat("SoundsVolume", value);
  OnSoundsVolumeChanged().Raise(value);
}

void Settings::SetMusicVolume(float value) {
  SaveManager::SaveFloat("MusicVolume", value);
  OnMusicVolumeChanged().Raise(value);
}

void Settings::SetVoiceChatVolume(float value) {
  SaveManager::SaveFloat("VoiceChatVolume", value);
  OnVoiceVolumeChanged().Raise(value);
}

// Uses the setters so that listeners hear the starting volumes. One that subscribes later hears
// nothing until the next change and has to read the getter itself.
void Settings::LoadVolumeSettings() {
  SetSoundsVolume(GetSoundsVolume());
  SetMusicVolume(GetMusicVolume());
  SetVoiceChatVolume(GetVoiceChatVolume());
}

}  // namespace tavro::game
