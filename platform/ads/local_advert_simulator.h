#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/ads/advert_service.h"

namespace tavro::ads {

// An advert service without a network: adverts are "shown" by a line in the
// diagnostic log, and every answer (initialised, loaded or failed to load,
// earned, closed) comes later through `post` (the device's main-thread work
// queue), as the real service's callbacks arrive. Tests script what the next
// loads and shows do.
class LocalAdvertSimulator final : public AdvertService {
 public:
  using Post = std::function<void(std::function<void()>)>;

  explicit LocalAdvertSimulator(Post post) : post_(std::move(post)) {}

  void Initialize(std::function<void()> done) override;
  void ShowInterstitial(std::function<void()> closed) override;
  void LoadRewardedVideo(RewardedAdvertLoaded loaded) override;
  void LoadRewardedInterstitial(RewardedAdvertLoaded loaded) override;

  // The next rewarded load (of either kind) fails with `error`.
  void FailNextLoad(std::string error);
  // The next rewarded advert shown is closed by the player before its reward.
  void CloseNextBeforeReward();

  [[nodiscard]] int rewardedLoads() const { return rewardedLoads_; }

 private:
  class Advert;

  void LoadRewarded(RewardedAdvertLoaded loaded);

  Post post_;
  std::deque<std::string> loadFailures_;
  std::shared_ptr<int> closesBeforeReward_ = std::make_shared<int>(0);  // shared with the videos
  int rewardedLoads_ = 0;
};

}  // namespace tavro::ads
