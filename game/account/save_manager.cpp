/*
 * Keeps values by key in the current device's preference store and writes them out through a
 * single routine, Flush. Keys pass through KeyFor or GetKey, which put the user's name in front of
 * per-user ones, so SetUser has to come before reads and writes meant for that user. The first
 * access makes the per-device state and hooks a flush to the end of each frame; Save() and the
 * state's destructor flush as well. Lists are stored as one joined string.
 */
#include "game/account/save_manager.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <exception>
#include <stdexcept>

#include "platform/engine/device.h"
#include "platform/engine/prefs/preference_store.h"

namespace tavro::game {

namespace {

// Per-device state of SaveManager. Made right after the preference store, so
// it goes first when the device is destroyed and can write what is pending.
struct SaveManagerState {
  explicit SaveManagerState(engine::PreferenceStore& preferences) : store(&preferences) {}
  ~SaveManagerState() { Flush(); }

  // Runs in the destructor too, so a failed save must not throw out of it. The error is logged on
  // the first failure and again only after a save has succeeded in between: 100 failing frames in
  // a row give one line.
  void Flush() noexcept {
    try {
      store->Save();
      failing = false;
    } catch (const std::exception& error) {
      if (!failing) spdlog::error("preferences not saved: {}", error.what());
      failing = true;
    }
  }

  // Not owned. It must outlive this state, whose destructor still saves through it.
  engine::PreferenceStore* store;
  std::optional<std::string> user;
  bool failing = false;
  // Its callback refers to this state; as the last member it is released before the others.
  engine::Subscription endOfFrameSave;
};

SaveManagerState& SaveState(engine::Device& device) {
  if (auto* state = device.Find<SaveManagerState>()) return *state;
  // The argument is evaluated first, so the preference store exists before this state does.
  auto& state = device.Emplace<SaveManagerState>(engine::Preferences(device));
  // The callback keeps a reference, so the state must stay at one address while the hook is
  // active.
  state.endOfFrameSave = device.AddSystem(engine::SystemPhase::AfterLateUpdate, [&state](float) { state.Flush(); });
  return state;
}

SaveManagerState& SaveState() { return SaveState(engine::Device::Current()); }

engine::PreferenceStore& Prefs() { return *SaveState().store; }

// Before the first SetUser, GetKey adds no prefix, so both choices lead to the same entry.
std::string KeyFor(std::string_view key, bool useNickName) {
  return useNickName ? SaveManager::GetKey(key) : std::string(key);
}

}  // namespace

// Goes through SaveState, so asking for the store also sets up the end-of-frame saving.
engine::PreferenceStore& SaveManager::Store(engine::Device& device) { return *SaveState(device).store; }

// Changes the prefix for later calls only; values stored for the previous user stay under the old
// one.
void SaveManager::SetUser(std::string nick) { SaveState().user = std::move(nick); }

const std::optional<std::string>& SaveManager::GetUser() { return SaveState().user; }

// With user "player1" the key "Quality" becomes "player1Quality".
std::string SaveManager::GetKey(std::string_view key) {
  const auto& user = SaveState().user;
  return user ? *user + std::string(key) : std::string(key);
}

void SaveManager::SaveString(std::string_view key, std::string value, bool useNickName) {
  Prefs().SetString(KeyFor(key, useNickName), std::move(value));
}

// The fallback stands in for a missing key only; a stored empty string is returned as it is.
std::string SaveManager::GetString(std::string_view key, std::string_view ifEmpty, bool useNickName) {
  const std::string stored = KeyFor(key, useNickName);
  return Prefs().HasKey(stored) ? Prefs().GetString(stored) : std::string(ifEmpty);
}

bool SaveManager::isSaved(std::string_view key, bool useNickName) { return Prefs().HasKey(KeyFor(key, useNickName)); }

void SaveManager::SaveInt(std::string_view key, int value, bool useNickName) {
  Prefs().SetInt(KeyFor(key, useNickName), value);
}

int SaveManager::GetInt(std::string_view key, int ifEmpty, bool useNickName) {
  const std::string stored = KeyFor(key, useNickName);
  return Prefs().HasKey(stored) ? Prefs().GetInt(stored, ifEmpty) : ifEmpty;
}

void SaveManager::SaveBool(std::string_view key, bool value, bool useNickName) {
  SaveInt(key, value ? 1 : 0, useNickName);
}

// Only a stored 1 reads as true; a missing key gives false.
bool SaveManager::GetBool(std::string_view key, bool useNickName) { return GetInt(key, 0, useNickName) == 1; }

// Floats have no device-wide form: the user prefix is applied whenever a user is set.
void SaveManager::SaveFloat(std::string_view key, float value) { Prefs().SetFloat(GetKey(key), value); }

float SaveManager::GetFloat(std::string_view key, float ifEmpty) {
  const std::string stored = GetKey(key);
  return Prefs().HasKey(stored) ? Prefs().GetFloat(stored, ifEmpty) : ifEmpty;
}

// Deletes the per-user entry; a device-wide one needs the overload below with false.
void SaveManager::Delete(std::string_view key) { Prefs().DeleteKey(GetKey(key)); }

void SaveManager::Delete(std::string_view key, bool useNickName) { Prefs().DeleteKey(KeyFor(key, useNickName)); }

void SaveManager::SaveIntList(std::string_view key, const std::vector<int>& values) {
  std::string text;
  for (const int value : values) {
    text += std::to_string(value);
    text += separator;
  }
  SaveString(key, std::move(text), true);
}

std::vector<int> SaveManager::GetIntList(std::string_view key) {
  std::vector<int> values;
  const std::string text = GetString(key, "", true);
  std::size_t start = 0;
  // For "3|7|" the pieces are 3, 7 and an empty one at position 4, which is skipped; start then
  // becomes 5 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    const std::string_view piece(text.data() + start, end - start);
    if (!piece.empty()) {
      int value = 0;
      const auto [stop, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
      // from_chars reads "12x" as 12 without an error, so the stop position is compared as well. A
      // number too large for int is caught by the error code.
      if (error != std::errc() || stop != piece.data() + piece.size()) {
        throw std::invalid_argument("stored list '" + GetKey(key) + "' holds '" + std::string(piece) +
                                    "', not a whole number");
      }
      values.push_back(value);
    }
    start = end + 1;
  }
  return values;
}

void SaveManager::SaveStringList(std::string_view key, const std::vector<std::string>& values) {
  std::string text;
  for (const auto& value : values) {
    text += value;
    text += separator;
  }
  SaveString(key, std::move(text), true);
}

std::vector<std::string> SaveManager::GetStringList(std::string_view key) {
  std::vector<std::string> values;
  const std::string text = GetString(key, "", true);
  // Without this return the loop would turn an empty text into a list of one empty string.
  if (text.empty()) return values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      values.push_back(text.substr(start));
      return values;
    }
    values.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void SaveManager::Save() { SaveState().Flush(); }

}  // namespace tavro::game
