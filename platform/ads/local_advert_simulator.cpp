#include "platform/ads/local_advert_simulator.h"

#include <spdlog/spdlog.h>

namespace tavro::ads {

// A simulated rewarded advert: shown once, then it reports the reward
// (unless the player closes it first) and its closing.
class LocalAdvertSimulator::Advert final : public RewardedAdvert {
 public:
  Advert(Post post, std::shared_ptr<int> closesBeforeReward)
      : post_(std::move(post)), closesBeforeReward_(std::move(closesBeforeReward)) {}

  [[nodiscard]] bool CanShow() const override { return !shown_; }

  void Show(RewardedAdvertHandlers handlers) override {
    if (shown_) {
      post_([failed = std::move(handlers.failedToShow)] {
        if (failed) failed("the advert was shown already");
      });
      return;
    }
    shown_ = true;
    const bool rewarded = *closesBeforeReward_ == 0;
    if (!rewarded) --*closesBeforeReward_;
    spdlog::info("ads: rewarded advert shown");
    post_([handlers = std::move(handlers), rewarded] {
      if (rewarded && handlers.earned) handlers.earned();
      if (handlers.closed) handlers.closed();
    });
  }

 private:
  Post post_;
  std::shared_ptr<int> closesBeforeReward_;
  bool shown_ = false;
};

void LocalAdvertSimulator::Initialize(std::function<void()> done) {
  post_([done = std::move(done)] {
    if (done) done();
  });
}

void LocalAdvertSimulator::ShowInterstitial(std::function<void()> closed) {
  spdlog::info("ads: interstitial shown");
  post_([closed = std::move(closed)] {
    if (closed) closed();
  });
}

void LocalAdvertSimulator::LoadRewardedVideo(RewardedAdvertLoaded loaded) { LoadRewarded(std::move(loaded)); }

void LocalAdvertSimulator::LoadRewardedInterstitial(RewardedAdvertLoaded loaded) { LoadRewarded(std::move(loaded)); }

void LocalAdvertSimulator::LoadRewarded(RewardedAdvertLoaded loaded) {
  ++rewardedLoads_;
  if (!loadFailures_.empty()) {
    std::string error = std::move(loadFailures_.front());
    loadFailures_.pop_front();
    post_([loaded = std::move(loaded), error = std::move(error)] {
      if (loaded) loaded(nullptr, error);
    });
    return;
  }
  post_([loaded = std::move(loaded), advert = std::make_shared<Advert>(post_, closesBeforeReward_)] {
    if (loaded) loaded(advert, {});
  });
}

void LocalAdvertSimulator::FailNextLoad(std::string error) { loadFailures_.push_back(std::move(error)); }

void LocalAdvertSimulator::CloseNextBeforeReward() { ++*closesBeforeReward_; }

}  // namespace tavro::ads
