#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/event.h"

namespace tavro::game {

// The player's device settings and the remembered login, per device. All
// settings but the language are stored per user, so they are applied again
// after each sign-in (Load). The remembered login keeps the login name and
// the device token of the last remembered sign-in, never a password.
class Settings {
 public:
  static constexpr const char* logKey = "Logsave";
  static constexpr const char* passKey = "Passsave";
  static constexpr const char* TARGET_FPS = "Target FPS";

  // Static state of the current device.
  static float& sensitivity();        // 1.0 until loaded
  static float defaultSensetivity();  // 2.0
  static int& defaultScreenWidth();   // 0 until first remembered
  static int& defaultScreenHeigh();
  static bool& logged();  // true once signed in on this device

  static engine::Event<float>& OnSoundsVolumeChanged();
  static engine::Event<float>& OnMusicVolumeChanged();
  static engine::Event<float>& OnVoiceVolumeChanged();

  // Applies everything stored: the monthly kick list, language,
  // sensitivity, resolution, frame-rate cap, volumes, quality.
  static void Load();

  // Remembered login (device-wide). `secret` is the device token.
  static void RememberAccount(const std::string& log, const std::string& secret);
  static bool HaveLoginData();
  static std::optional<std::string> GetLogin();
  static std::optional<std::string> GetPass();
  static void ClearLoginData();

  // 0 English, 1 Russian, 2 Turkish, 3 Ukrainian; without a stored choice
  // the system language decides (Russian 1, Ukrainian 3, else 0).
  static int GetCurrentLanguage();
  static void SetLanguage(int index);
  static void LoadLanguage();
  static std::string LanguageCode(int index);  // any unknown index is "en"
  // Whether the device's system language is `language` ("uk"), regional forms
  // ("uk-UA") included.
  static bool IsSystemLanguage(std::string_view language);

  static float GetSensitivity();
  static void SetSensitivity(float value, bool save);
  static void LoadSensitivity();

  static int GetScreenResolution();
  static void SetScreenResolution(int id);
  static void LoadScreenResolution();

  static int GetTargetFPS();
  static void SetTargetFPS(int id);
  static void LoadTargetFPS();

  static int GetCurrentQuality();
  static void SetQuality(int quality);

  static float GetSoundsVolume();
  static float GetMusicVolume();
  static float GetVoiceChatVolume();
  static void SetSoundsVolume(float value);
  static void SetMusicVolume(float value);
  static void SetVoiceChatVolume(float value);
  static void LoadVolumeSettings();
};

}  // namespace tavro::game
