#pragma once

#include <functional>

#include "platform/ads/advert_service.h"

namespace tavro::ads {

// An advert service without a network: an interstitial is "shown" by a line
// in the diagnostic log and reported closed at once, through `post` (the
// device's main-thread work queue), as the real service's callbacks arrive.
class LocalAdvertSimulator final : public AdvertService {
 public:
  using Post = std::function<void(std::function<void()>)>;

  explicit LocalAdvertSimulator(Post post) : post_(std::move(post)) {}

  void ShowInterstitial(std::function<void()> closed) override;

 private:
  Post post_;
};

}  // namespace tavro::ads
