#pragma once

#include <functional>

namespace tavro::ads {

// The advertising platform as the game sees it. Callbacks arrive on the
// device's main thread.
class AdvertService {
 public:
  virtual ~AdvertService() = default;

  // Shows a full-screen interstitial advert; `closed` runs once the player has closed it.
  virtual void ShowInterstitial(std::function<void()> closed) = 0;
};

}  // namespace tavro::ads
