#pragma once

namespace tavro::engine {
class Device;
}
namespace tavro::ads {
class AdvertService;
}

namespace tavro::game {

// The game's door to the advertising service of the current device: the
// device's service when one was given, the local simulator otherwise.
class AdsManager {
 public:
  // Shows an interstitial advert and logs it (event "advert").
  static void ShowInterstitialAd();

  static ads::AdvertService& ServiceOf(engine::Device& device);
};

}  // namespace tavro::game
