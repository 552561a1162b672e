#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/engine/localization/locale_table.h"

namespace tavro::engine {

class Device;

// One device's view of the translated texts: the current language and the
// text of a key in it. Starts in English.
class LocalizationStore {
 public:
  // systemLanguage: the device's system language code ("en", "ru", "uk",
  // "de", ...); it need not be one of the shipped languages.
  LocalizationStore(std::shared_ptr<const LocaleTable> table, std::string systemLanguage);

  // Gives the device a store over table, with the device's system language.
  static LocalizationStore& Install(Device& device, std::shared_ptr<const LocaleTable> table);

  const std::string& CurrentLanguage() const { return currentLanguage_; }
  // Switches to one of kLanguages; any other code is an std::invalid_argument.
  void SetLanguage(std::string_view code);

  const std::string& SystemLanguage() const { return systemLanguage_; }

  // The current language's text for key. An empty key gives the empty text;
  // a key without a text gives the key itself, and logs a warning the first
  // time that key is missed in that language.
  std::string Get(std::string_view key) const;
  bool HasTranslation(std::string_view key) const;

 private:
  std::shared_ptr<const LocaleTable> table_;
  std::string systemLanguage_;
  std::string currentLanguage_ = "en";
  const LocaleTable::Texts* texts_ = nullptr;
  mutable std::set<std::string, std::less<>> reportedMissing_;
};

}  // namespace tavro::engine
