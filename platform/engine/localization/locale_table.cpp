/*
 * Loads the translated texts, one JSON file per language, into a table that is complete or not
 * returned at all. LoadLocaleTable first refuses files of unknown languages, then checks that each
 * shipped language was read, and last compares the key sets between languages. Failures found here
 * surface as a ContentError that names the file and the place in it.
 */
#include "platform/engine/localization/locale_table.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"

namespace tavro::engine {

bool IsKnownLanguage(std::string_view code) {
  return std::find(kLanguages.begin(), kLanguages.end(), code) != kLanguages.end();
}

// Texts given for a language already present replace the earlier ones.
void LocaleTable::SetTexts(std::string language, Texts texts) { languages_[std::move(language)] = std::move(texts); }

// The pointer refers into the table's own map, so it must not outlive the table; adding other
// languages leaves it valid.
const LocaleTable::Texts* LocaleTable::Find(std::string_view language) const {
  const auto it = languages_.find(language);
  return it == languages_.end() ? nullptr : &it->second;
}

namespace {

// A key as a JSON pointer token: '~' and '/' escaped.
std::string PointerTo(std::string_view key) {
  // For example, the key "menu/play" becomes "/menu~1play".
  std::string pointer = "/";
  for (const char c : key) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer += c;
    }
  }
  return pointer;
}

// Every language must translate every key some language has, or a player of
// that language would read the bare key on screen.
void CheckSameKeys(const LocaleTable& table, const std::filesystem::path& folder) {
  for (std::string_view code : kLanguages) {
    // Dereferencing is valid only because the loader has already confirmed that all of kLanguages
    // are present.
    const LocaleTable::Texts& texts = *table.Find(code);
    for (std::string_view other : kLanguages) {
      if (other == code) continue;
      std::vector<std::string_view> missing;
      for (const auto& [key, text] : *table.Find(other)) {
        if (!texts.contains(key)) missing.push_back(key);
      }
      if (missing.empty()) continue;
      // Hash map order is unspecified, so the alphabetically smallest key is reported to keep the
      // message the same from run to run.
      const std::string_view first = *std::min_element(missing.begin(), missing.end());
      // The error points to the file that lacks the key, while the message names the one that has
      // it.
      throw ContentError((folder / (std::string(code) + ".json")).string(), PointerTo(first),
                         fmt::format("missing text for \"{}\" (present in {}.json)", first, other));
    }
  }
}

}  // namespace

LocaleTable LoadLocaleTable(const std::filesystem::path& folder) {
  LocaleTable table;
  for (const auto& file : ContentFilesIn(folder)) {
    const std::string code = file.stem().string();
    if (!IsKnownLanguage(code)) {
      throw ContentError(
          file.string(), "/",
          fmt::format("unknown language \"{}\" (expected one of: {})", code, fmt::join(kLanguages, ", ")));
    }
    LocaleTable::Texts texts;
    for (const auto& [key, value] : ReadContentFile(file).AsObject().Members()) {
      texts.emplace(key, value.AsString());
    }
    table.SetTexts(code, std::move(texts));
  }
  // Must come before CheckSameKeys, which looks up each language without a null test.
  for (std::string_view code : kLanguages) {
    if (table.Find(code) == nullptr) {
      throw ContentError((folder / (std::string(code) + ".json")).string(), "/", "missing locale file");
    }
  }
  CheckSameKeys(table, folder);
  return table;
}

}  // namespace tavro::engine
