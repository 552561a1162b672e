#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::engine {
class Device;
class PreferenceStore;
}  // namespace tavro::engine

namespace tavro::game {

// The current device's key-value store over its encrypted preference file.
// Per-user keys are the signed-in login name followed directly by the key, so
// two accounts on one device keep separate values; before sign-in the prefix
// is empty. Writes reach the file at the end of the frame they were made in
// (or at Save()).
class SaveManager {
 public:
  static constexpr char separator = '|';

  static void SetUser(std::string nick);
  // None until the first sign-in of this process on the device.
  static const std::optional<std::string>& GetUser();
  static std::string GetKey(std::string_view key);

  static void SaveString(std::string_view key, std::string value, bool useNickName);
  static std::string GetString(std::string_view key, std::string_view ifEmpty, bool useNickName);
  static bool isSaved(std::string_view key, bool useNickName);
  static void SaveInt(std::string_view key, int value, bool useNickName);
  static int GetInt(std::string_view key, int ifEmpty, bool useNickName);
  static void SaveBool(std::string_view key, bool value, bool useNickName);
  static bool GetBool(std::string_view key, bool useNickName);
  static void SaveFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float ifEmpty);
  static void Delete(std::string_view key);
  static void Delete(std::string_view key, bool useNickName);

  // Every value followed by the separator: [3, 7] is "3|7|", [] is "".
  static void SaveIntList(std::string_view key, const std::vector<int>& values);
  // Empty pieces are skipped; a piece that is not a whole number is an
  // std::invalid_argument naming the key.
  static std::vector<int> GetIntList(std::string_view key);
  static void SaveStringList(std::string_view key, const std::vector<std::string>& values);
  // Empty pieces are kept: "a|b|" reads as a, b and one empty string.
  static std::vector<std::string> GetStringList(std::string_view key);

  // Writes pending changes to the file now.
  static void Save();

  // The device's preference store (engine::Preferences).
  static engine::PreferenceStore& Store(engine::Device& device);
};

}  // namespace tavro::game
