#pragma once

#include "platform/engine/event.h"

namespace tavro::engine {
class Device;
}
namespace tavro::ads {
class AdvertService;
}

namespace tavro::game {

// The game's door to the advertising service of the current device: the
// device's service when one was given, the local simulator otherwise. It
// keeps one interstitial, one rewarded interstitial and one rewarded video
// loaded ahead, reloads each once used, and turns the service's answers into
// the device's events, raised on the main thread.
class AdsManager {
 public:
  // Raised when the advertising service reports that it is ready.
  static engine::Event<>& OnAdsInitialized();
  // Raised when the player has earned the reward of a rewarded video.
  static engine::Event<>& OnFinishRewardedVideo();
  // Raised when the player has earned the reward of a rewarded interstitial.
  static engine::Event<>& OnFinishRewardedInterstitial();
  // Raised when a rewarded interstitial failed to show.
  static engine::Event<>& OnDismissRewardedInterstitial();
  // Raised when a rewarded interstitial has been loaded.
  static engine::Event<>& OnLoadedRewardedInterstitial();
  // Raised when an interstitial has closed or failed.
  static engine::Event<>& OnInterstitialShown();

  // Use the service's test advert units instead of the game's own (the
  // device's flag; read by every load).
  static bool& test();

  // Starts the service, then loads an interstitial, a rewarded interstitial
  // and a rewarded video.
  static void Init();
  // Drops the held interstitial and requests a new one.
  static void LoadInterstitialAd();
  // Shows the held interstitial when it can be shown; otherwise only requests
  // a new one.
  static void ShowInterstitialAd();
  // True while an interstitial is on screen.
  static bool IsWatchingAdd();
  // Drops the held rewarded video and requests a new one.
  static void LoadRewardedAd();
  // Shows the held rewarded video when it can be shown; otherwise only
  // requests a new one and shows nothing this time.
  static void ShowRewardedAd();
  // Drops the held rewarded interstitial and requests a new one.
  static void LoadRewardedInterstitialAd();
  // Shows the held rewarded interstitial when IsRewardedInterstitialLoaded;
  // otherwise only requests a new one.
  static void ShowRewardedInterstitialAd();
  // A rewarded interstitial is held and can be shown.
  static bool IsRewardedInterstitialLoaded();

  static ads::AdvertService& ServiceOf(engine::Device& device);

 private:
  // An interstitial closed or failed to show.
  static void InterstitialClosed();
};

}  // namespace tavro::game
