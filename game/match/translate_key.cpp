/*
 * Looks a key up in the device's localization store and falls back to the key itself when there is
 * no store.
 */
#include "game/match/translate_key.h"

#include "platform/engine/device.h"
#include "platform/engine/localization/localization_store.h"

namespace tavro::game {

std::string TranslateKey(const engine::Device& device, std::string_view key) {
  if (key.empty()) return {};
  if (const auto* store = device.Find<engine::LocalizationStore>()) return store->Get(key);
  return std::string(key);
}

}  // namespace tavro::game
