#include "platform/ads/local_advert_simulator.h"

#include <spdlog/spdlog.h>

namespace tavro::ads {

void LocalAdvertSimulator::ShowInterstitial(std::function<void()> closed) {
  spdlog::info("ads: interstitial shown");
  post_([closed = std::move(closed)] {
    if (closed) closed();
  });
}

}  // namespace tavro::ads
