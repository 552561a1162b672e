#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavro::engine {

class Device;

// A device's preference file: int, float and string values by key, kept in
// memory and written by Save(). The file is sealed with a secret key kept in
// "<file>.key" (mode 0600) and is replaced atomically, so a crash during a
// save leaves the previous complete file. A file that cannot be opened with
// the key (corrupt, tampered, or from another key) is reported once, moved
// aside to "<file>.corrupt-<time>", and the store starts from defaults.
class PreferenceStore {
 public:
  struct Options {
    // Runs once the new contents are complete and synced in the temporary
    // file, just before it replaces the old file. A hook that throws aborts
    // the save (the temporary file is removed, the old file stays).
    std::function<void(const std::filesystem::path& tempFile)> beforeReplace;
  };

  explicit PreferenceStore(std::filesystem::path file, Options options = {});

  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  // A value of another type under the same key reads as the default.
  void SetInt(std::string_view key, int value);
  int GetInt(std::string_view key, int defaultValue = 0) const;
  void SetFloat(std::string_view key, float value);
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  void SetString(std::string_view key, std::string value);
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  bool HasKey(std::string_view key) const;
  // Every stored key, in sorted order.
  std::vector<std::string> Keys() const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes every value when something changed since the last save. Failure
  // to write is an std::runtime_error naming the file; the old file stays.
  void Save();

  const std::filesystem::path& File() const { return file_; }
  std::filesystem::path KeyFile() const;

 private:
  using Value = std::variant<int, float, std::string>;

  void LoadKey();
  void Load();
  void MoveAside(const std::filesystem::path& path, std::string_view what, std::string_view reason);
  void Put(std::string_view key, Value value);
  // The value under `key` if it is a T, else none.
  template <class T>
  const T* Find(std::string_view key) const;

  std::filesystem::path file_;
  Options options_;
  std::string key_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
};

// The device's preference store ("preferences.dat" in its data directory), opened
// on first use. Throws std::logic_error when the device has no data directory.
PreferenceStore& Preferences(Device& device);

}  // namespace tavro::engine
