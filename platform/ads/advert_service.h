#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tavro::ads {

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

// The answer to a rewarded-advert load: the advert, or none with the error's text.
using RewardedAdvertLoaded = std::function<void(std::shared_ptr<RewardedAdvert> advert, const std::string& error)>;

// The advertising platform as the game sees it. Callbacks arrive on the
// device's main thread.
class AdvertService {
 public:
  virtual ~AdvertService() = default;

  // Starts the service; `done` runs once it is ready.
  virtual void Initialize(std::function<void()> done) = 0;
  // Shows a full-screen interstitial advert; `closed` runs once the player has closed it.
  virtual void ShowInterstitial(std::function<void()> closed) = 0;
  // Requests a rewarded video; `loaded` gets the video or the reason there is none.
  virtual void LoadRewardedVideo(RewardedAdvertLoaded loaded) = 0;
  // Requests a rewarded interstitial, answered as a rewarded video is.
  virtual void LoadRewardedInterstitial(RewardedAdvertLoaded loaded) = 0;
};

}  // namespace tavro::ads
