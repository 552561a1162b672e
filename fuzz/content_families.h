#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tavro::fuzz {

// An input of tavro_content_fuzz is one byte picking a content family (modulo
// the count), then the bytes of one file of that family.
enum class ContentFamily : unsigned char { Locale, Map, Mode, MainSettings, Audio };
inline constexpr std::size_t kContentFamilyCount = 5;

// Where each family's files live under a content folder: a folder of *.json
// files, or one file.
inline constexpr std::array<std::string_view, kContentFamilyCount> kContentFamilyPaths = {
    "locales", "maps", "modes", "main_settings.json", "audio"};

}  // namespace tavro::fuzz
