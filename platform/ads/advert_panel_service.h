#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ads/advert_service.h"

namespace tavro::engine {
class Device;
}

namespace tavro::ads {

// Adverts shown in the device's widget tree, for the windowed client: a shown
// advert is a full-screen panel (an object "AdvertPanel" that survives scene
// changes) with these widget fields:
//   advertPanel          the panel itself
//   advertCountdownText  the whole seconds left to play, e.g. "15"
//   advertSkipButton     closes the advert at once, before its reward
// The reward is earned only when the countdown reaches 0; then the panel
// closes by itself. Loads always bring an advert. Every answer reaches the
// main thread through the device's work queue. One advert is on screen at a
// time: showing another meanwhile fails to show.
class AdvertPanelService final : public AdvertService {
 public:
  explicit AdvertPanelService(engine::Device& device);
  ~AdvertPanelService() override;
  AdvertPanelService(const AdvertPanelService&) = delete;
  AdvertPanelService& operator=(const AdvertPanelService&) = delete;

  void Initialize(std::function<void()> done) override;
  void LoadInterstitial(const std::string& unitId, InterstitialLoaded loaded) override;
  void LoadRewardedVideo(const std::string& unitId, RewardedAdvertLoaded loaded) override;
  void LoadRewardedInterstitial(const std::string& unitId, RewardedAdvertLoaded loaded) override;

  // How long an advert shown from now on counts down (default 15 s). Throws
  // std::invalid_argument for a time that is negative or not a number.
  void SetPlaySeconds(double seconds);
  [[nodiscard]] double playSeconds() const;

 private:
  class Screen;
  class Interstitial;
  class Rewarded;

  // Both kinds of rewarded advert load the same panel advert.
  void LoadRewarded(RewardedAdvertLoaded loaded);

  std::shared_ptr<Screen> screen_;  // the adverts it hands out keep a weak reference
};

}  // namespace tavro::ads
