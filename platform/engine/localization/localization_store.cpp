/*
 * Serves texts in one current language from a shared locale table. SetLanguage caches a pointer to
 * that language's texts, and Get and HasTranslation look keys up through it; holding table_ keeps
 * the pointer's target alive.
 */
#include "platform/engine/localization/localization_store.h"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/engine/device.h"

namespace tavro::engine {

LocalizationStore::LocalizationStore(std::shared_ptr<const LocaleTable> table, std::string systemLanguage)
    : table_(std::move(table)), systemLanguage_(std::move(systemLanguage)) {
  // Has to precede SetLanguage, which dereferences the table and fills texts_ for the default
  // language.
  if (!table_) throw std::invalid_argument("LocalizationStore needs a locale table");
  SetLanguage(currentLanguage_);
}

LocalizationStore& LocalizationStore::Install(Device& device, std::shared_ptr<const LocaleTable> table) {
  return device.Emplace<LocalizationStore>(std::move(table), device.options().systemLanguage);
}

void LocalizationStore::SetLanguage(std::string_view code) {
  // Checked before anything is assigned, so a refused code leaves the current language as it was.
  if (!IsKnownLanguage(code)) {
    throw std::invalid_argument(fmt::format("unknown language \"{}\"", code));
  }
  currentLanguage_ = std::string(code);
  // Null when the table has no texts for this language; Get then falls back to the key.
  texts_ = table_->Find(code);
}

std::string LocalizationStore::Get(std::string_view key) const {
  if (key.empty()) return {};
  if (texts_ != nullptr) {
    const auto it = texts_->find(std::string(key));
    if (it != texts_->end()) return it->second;
  }
  // Language and key together form the entry, so the same key missed in another language is logged
  // again.
  const std::string reported = currentLanguage_ + '\n' + std::string(key);
  if (reportedMissing_.insert(reported).second) {
    spdlog::warn("localization: no \"{}\" text for key \"{}\"", currentLanguage_, key);
  }
  return std::string(key);
}

bool LocalizationStore::HasTranslation(std::string_view key) const {
  return texts_ != nullptr && texts_->find(std::string(key)) != texts_->end();
}

}  // namespace tavro::engine
