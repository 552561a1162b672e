// libFuzzer target for the content readers: any bytes, read as a file of any
// content family by the reader the programs use for it, either load a record
// or are refused with ContentError; any other exception is a finding. Input
// layout: fuzz/content_families.h.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/content_families.h"
#include "game/match/mode_content.h"
#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/localization/locale_table.h"

namespace {

using namespace tavro;
using fuzz::ContentFamily;

// Locales load as a folder: the input is en.json beside empty tables for the
// other languages.
const std::filesystem::path& LocaleFolder() {
  static const std::filesystem::path folder = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("tavro-content-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (std::string_view code : engine::kLanguages) std::ofstream(dir / (std::string(code) + ".json")) << "{}";
    return dir;
  }();
  return folder;
}

void Load(ContentFamily family, std::string_view text) {
  switch (family) {
    case ContentFamily::Locale: {
      std::ofstream(LocaleFolder() / "en.json", std::ios::binary | std::ios::trunc)
          .write(text.data(), static_cast<std::streamsize>(text.size()));
      const engine::LocaleTable table = engine::LoadLocaleTable(LocaleFolder());
      if (table.Find("en") == nullptr) {
        std::fprintf(stderr, "a locale table loaded without its English texts\n");
        std::abort();
      }
      return;
    }
    case ContentFamily::Map: engine::ReadMapSceneData(engine::ParseContent(text, "maps/Fuzz.json")); return;
    case ContentFamily::Mode: game::ReadGameSettings(engine::ParseContent(text, "modes/Fuzz.json")); return;
    case ContentFamily::MainSettings: game::ReadMainSettings(engine::ParseContent(text, "main_settings.json")); return;
    case ContentFamily::Audio: {
      engine::AudioClipCatalogue catalogue;
      engine::ReadAudioClips(engine::ParseContent(text, "audio/Fuzz.json"), catalogue);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto family = static_cast<ContentFamily>(data[0] % fuzz::kContentFamilyCount);
  try {
    Load(family, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } catch (const engine::ContentError&) {
  }
  return 0;
}
