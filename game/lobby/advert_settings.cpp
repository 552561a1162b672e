/*
 * Reads, validates and hands out the advert unit ids and the privacy-policy address. The
 * registered loader turns the content folder into one immutable settings object,
 * InstallAdvertSettings attaches that shared object to a device, and AdvertSettings::Of gives
 * readers a plain pointer to it. Reading is strict: a missing, empty or unknown member stops the
 * load with a content error.
 */
#include "game/lobby/advert_settings.h"

#include <utility>

#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

constexpr const char* kAdvertSettingsFile = "adverts.json";

// Wraps the shared pointer so that the device can hold it as an object of its own type and later
// have it replaced in place.
struct InstalledAdvertSettings {
  std::shared_ptr<const AdvertSettings> settings;
};

std::string ReadUnitId(const engine::ContentObject& unit, std::string_view name) {
  std::string id = unit.String(name);
  // Required fetches the member again so that the error can point at its place in the file.
  if (id.empty()) throw unit.Required(name).Error("an advert unit id must not be empty");
  return id;
}

AdvertUnit ReadAdvertUnit(const engine::ContentObject& units, std::string_view kind) {
  const engine::ContentObject unit = units.Object(kind);
  // Both ids are plain strings, so the order matters: production first, then test, as AdvertUnit
  // declares them.
  AdvertUnit read{ReadUnitId(unit, "production"), ReadUnitId(unit, "test")};
  unit.RejectUnknownMembers();
  return read;
}

}  // namespace

const AdvertSettings* AdvertSettings::Of(const engine::Device& device) {
  const auto* installed = device.Find<InstalledAdvertSettings>();
  // The pointer is borrowed. Installing other settings may release the object behind it, so
  // callers should fetch it anew rather than keep it.
  return installed != nullptr ? installed->settings.get() : nullptr;
}

AdvertSettings ReadAdvertSettings(const engine::ContentObject& root) {
  AdvertSettings settings;
  const engine::ContentObject units = root.Object("units");
  settings.interstitial = ReadAdvertUnit(units, "interstitial");
  settings.rewardedInterstitial = ReadAdvertUnit(units, "rewardedInterstitial");
  settings.rewardedVideo = ReadAdvertUnit(units, "rewardedVideo");
  units.RejectUnknownMembers();
  settings.privacyPolicy = root.String("privacyPolicy");
  if (settings.privacyPolicy.rfind("https://", 0) != 0) {
    throw root.Required("privacyPolicy").Error("must be an https:// address");
  }
  root.RejectUnknownMembers();
  return settings;
}

AdvertSettings LoadAdvertSettings(const std::filesystem::path& folder) {
  // Stray files are refused before the required one is looked for, so a misspelt "advert.json" is
  // reported by its own name, 'advert', and not as a missing file.
  for (const std::filesystem::path& file : engine::ContentFilesIn(folder)) {
    if (file.filename() != kAdvertSettingsFile) {
      throw engine::ContentError(file.string(), "/", "the ads have no data called '" + file.stem().string() + "'");
    }
  }
  const std::filesystem::path path = folder / kAdvertSettingsFile;
  if (!std::filesystem::exists(path)) {
    throw engine::ContentError(path.string(), "/", "missing file: the advert units");
  }
  return ReadAdvertSettings(engine::ReadContentFile(path).AsObject());
}

void RegisterAdvertSettingsLoader(engine::ContentRegistry& registry) {
  registry.Register("ads", [](const std::filesystem::path& folder, engine::LoadedContent& loaded) {
    loaded.Set<AdvertSettings>(std::make_shared<const AdvertSettings>(LoadAdvertSettings(folder)));
    return std::size_t{1};
  });
}

void InstallAdvertSettings(engine::Device& device, std::shared_ptr<const AdvertSettings> settings) {
  // A null argument keeps whatever was installed before; it does not clear it.
  if (!settings) return;
  if (auto* installed = device.Find<InstalledAdvertSettings>()) {
    installed->settings = std::move(settings);
    return;
  }
  device.Emplace<InstalledAdvertSettings>(InstalledAdvertSettings{std::move(settings)});
}

}  // namespace tavro::game
