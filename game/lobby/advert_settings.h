#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tavro::engine {
class ContentObject;
class ContentRegistry;
class Device;
}  // namespace tavro::engine

namespace tavro::game {

// The advert unit of one kind: the game's own and the service's test unit.
struct AdvertUnit {
  std::string production;
  std::string test;

  [[nodiscard]] const std::string& For(bool testAdverts) const { return testAdverts ? test : production; }
};

// Deployment values of advertising, content/ads/adverts.json: the advert
// units of each kind and the provider's privacy-policy page.
struct AdvertSettings {
  AdvertUnit interstitial;
  AdvertUnit rewardedInterstitial;
  AdvertUnit rewardedVideo;
  std::string privacyPolicy;

  // The device's settings, or null when none were installed.
  static const AdvertSettings* Of(const engine::Device& device);
};

// Reads the file's root; throws engine::ContentError naming the member at fault.
AdvertSettings ReadAdvertSettings(const engine::ContentObject& root);
// Loads the ads folder, which holds adverts.json and nothing else.
AdvertSettings LoadAdvertSettings(const std::filesystem::path& folder);
// Adds the "ads" family to a content registry.
void RegisterAdvertSettingsLoader(engine::ContentRegistry& registry);
// Hands the shared settings to the device (none leaves it without).
void InstallAdvertSettings(engine::Device& device, std::shared_ptr<const AdvertSettings> settings);

}  // namespace tavro::game
