#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ads/advert_service.h"

namespace tavro::engine {
class Device;
}

namespace tavro::ads {

// An advert service without a network. An advert "plays" for a set time of
// the device's clock (unscaled, so it survives a paused game and scene
// changes) before it answers; loads and initialisation answer after a short
// delay. Answers come the way a real service's do: from a worker thread of
// the simulator's own, which hands each callback to the device's main-thread
// work queue. The simulator waits for the worker to have posted before the
// frame goes on, so a run stays deterministic: an answer due at some time is
// drained on the frame after the one that reached it. Tests and scenarios
// script what the next loads and shows do.
class LocalAdvertSimulator final : public AdvertService {
 public:
  using Post = std::function<void(std::function<void()>)>;
  // The kinds of advert a load asks for.
  enum class Kind { Interstitial, RewardedVideo, RewardedInterstitial };

  static constexpr double kDefaultPlaySeconds = 15.0;
  // How long loads, initialisation and failed shows take to answer.
  static constexpr double kAnswerSeconds = 0.5;

  // `post` hands a callback to the main thread; by default the device's work queue.
  explicit LocalAdvertSimulator(engine::Device& device, Post post = {});
  ~LocalAdvertSimulator() override;
  LocalAdvertSimulator(const LocalAdvertSimulator&) = delete;
  LocalAdvertSimulator& operator=(const LocalAdvertSimulator&) = delete;

  void Initialize(std::function<void()> done) override;
  void LoadInterstitial(const std::string& unitId, InterstitialLoaded loaded) override;
  void LoadRewardedVideo(const std::string& unitId, RewardedAdvertLoaded loaded) override;
  void LoadRewardedInterstitial(const std::string& unitId, RewardedAdvertLoaded loaded) override;

  // The next load (of any kind) fails with `error`; calls queue up.
  void FailNextLoad(std::string error);
  // The next advert shown is closed by the player before its reward (half
  // way through its play time); calls add up.
  void SkipNext();
  // The next advert shown fails to show with `reason`; calls queue up.
  void FailNextShow(std::string reason = "The advert could not be shown");
  // How long an advert shown from now on plays. Throws std::invalid_argument
  // for a time that is negative or not a number.
  void SetPlaySeconds(double seconds);

  [[nodiscard]] double playSeconds() const;
  // Loads requested so far, of rewarded adverts (both kinds) and of interstitials.
  [[nodiscard]] int rewardedLoads() const;
  [[nodiscard]] int interstitialLoads() const;
  // The advert unit the last load of `kind` asked for; empty before one.
  [[nodiscard]] std::string lastUnit(Kind kind) const;

 private:
  class Core;
  class Interstitial;
  class Rewarded;

  // A load of `kind`, answered with an `Advert` unless a failure was scripted.
  template <class Advert, class Loaded>
  void Load(Kind kind, const std::string& unitId, Loaded loaded);

  std::shared_ptr<Core> core_;  // the adverts it hands out keep a weak reference
};

}  // namespace tavro::ads
