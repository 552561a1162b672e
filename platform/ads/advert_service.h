#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavro::ads {

// What a shown interstitial reports back: `opened` once it is on screen,
// then `closed` when the player has closed it, or `failed` with the
// service's reason instead of both.
struct InterstitialHandlers {
  std::function<void()> opened;
  std::function<void()> closed;
  std::function<void(const std::string&)> failed;
};

// One loaded interstitial; it can be shown once.
class InterstitialAdvert {
 public:
  virtual ~InterstitialAdvert() = default;

  [[nodiscard]] virtual bool CanShow() const = 0;
  virtual void Show(InterstitialHandlers handlers) = 0;
};

// What a shown rewarded advert (a rewarded video or a rewarded interstitial)
// reports back. `earned` runs when the player has earned the reward, `closed`
// when the advert has gone (after the reward or without it), `failedToShow`
// with the service's reason instead of both.
struct RewardedAdvertHandlers {
  std::function<void()> earned;
  std::function<void()> closed;
  std::function<void(const std::string&)> failedToShow;
};

// One loaded rewarded advert; it can be shown once.
class RewardedAdvert {
 public:
  virtual ~RewardedAdvert() = default;

  [[nodiscard]] virtual bool CanShow() const = 0;
  virtual void Show(RewardedAdvertHandlers handlers) = 0;
};

// The answers to a load: the advert, or none with the error's text.
using InterstitialLoaded = std::function<void(std::shared_ptr<InterstitialAdvert> advert, const std::string& error)>;
using RewardedAdvertLoaded = std::function<void(std::shared_ptr<RewardedAdvert> advert, const std::string& error)>;

// The advertising platform as the game sees it. Every load names the advert
// unit it asks for. Callbacks arrive on the device's main thread.
class AdvertService {
 public:
  virtual ~AdvertService() = default;

  // Starts the service; `done` runs once it is ready.
  virtual void Initialize(std::function<void()> done) = 0;
  // Requests a full-screen interstitial.
  virtual void LoadInterstitial(const std::string& unitId, InterstitialLoaded loaded) = 0;
  // Requests a rewarded video.
  virtual void LoadRewardedVideo(const std::string& unitId, RewardedAdvertLoaded loaded) = 0;
  // Requests a rewarded interstitial.
  virtual void LoadRewardedInterstitial(const std::string& unitId, RewardedAdvertLoaded loaded) = 0;
};

// The play time a service is given for its adverts, checked: a number of
// seconds, 0 or more. Throws std::invalid_argument for any other.
inline double CheckedPlaySeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0) {
    throw std::invalid_argument("an advert's play time must be a number of seconds, 0 or more");
  }
  return seconds;
}

}  // namespace tavro::ads
