#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavro::engine {

// The languages the game ships, by their codes.
inline constexpr std::array<std::string_view, 4> kLanguages = {"en", "ru", "tr-TR", "uk"};

bool IsKnownLanguage(std::string_view code);

// Every language's texts by key, as authored in content/locales/<code>.json
// (one flat object of key → text per language).
class LocaleTable {
 public:
  using Texts = std::unordered_map<std::string, std::string>;

  void SetTexts(std::string language, Texts texts);
  // The texts of a language; null when that language was not loaded.
  const Texts* Find(std::string_view language) const;

 private:
  std::map<std::string, Texts, std::less<>> languages_;
};

// Reads <code>.json for every language of kLanguages from folder. A missing
// language file, a file for an unknown language, anything but a flat object
// of strings, or a key that one language has and another lacks is a
// ContentError.
LocaleTable LoadLocaleTable(const std::filesystem::path& folder);

}  // namespace tavro::engine
