#include "platform/engine/localization/locale_table.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"

namespace tavro::engine {

bool IsKnownLanguage(std::string_view code) {
  return std::find(kLanguages.begin(), kLanguages.end(), code) != kLanguages.end();
}

void LocaleTable::SetTexts(std::string language, Texts texts) { languages_[std::move(language)] = std::move(texts); }

const LocaleTable::Texts* LocaleTable::Find(std::string_view language) const {
  const auto it = languages_.find(language);
  return it == languages_.end() ? nullptr : &it->second;
}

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
  for (std::string_view code : kLanguages) {
    if (table.Find(code) == nullptr) {
      throw ContentError((folder / (std::string(code) + ".json")).string(), "/", "missing locale file");
    }
  }
  return table;
}

}  // namespace tavro::engine
