#include "game/lobby/ads_manager.h"

#include <memory>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/match/match_event_log.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/device.h"
#include "platform/engine/work_queue.h"

namespace tavro::game {

ads::AdvertService& AdsManager::ServiceOf(engine::Device& device) {
  if (auto* service = device.Find<ads::AdvertService>()) return *service;
  auto queue = device.sharedWorkQueue();
  return device.Set<ads::AdvertService>(std::make_unique<ads::LocalAdvertSimulator>(
      [queue](std::function<void()> work) { queue->Post(std::move(work)); }));
}

void AdsManager::ShowInterstitialAd() {
  engine::Device& device = engine::Device::Current();
  LogMatchEvent("advert", {{"kind", "interstitial"}});
  ServiceOf(device).ShowInterstitial([name = device.name()] { spdlog::debug("{}: interstitial closed", name); });
}

}  // namespace tavro::game
