#include "game/lobby/ads_manager.h"

#include <memory>
#include <string>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/match/match_event_log.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/device.h"
#include "platform/engine/messages.h"
#include "platform/engine/work_queue.h"

namespace tavro::game {
namespace {

struct AdsManagerState {
  std::shared_ptr<ads::RewardedAdvert> rewardedAd;
  std::shared_ptr<ads::RewardedAdvert> rewardedInterstitialAd;
  engine::Event<> onAdsInitialized;
  engine::Event<> onFinishRewardedVideo;
  engine::Event<> onFinishRewardedInterstitial;
  engine::Event<> onDismissRewardedInterstitial;
  engine::Event<> onLoadedRewardedInterstitial;
  engine::Subscription afterLogin;
};

AdsManagerState& AdsState() {
  engine::Device& device = engine::Device::Current();
  return device.FindOrEmplace<AdsManagerState>();
}

}  // namespace

engine::Event<>& AdsManager::OnAdsInitialized() { return AdsState().onAdsInitialized; }
engine::Event<>& AdsManager::OnFinishRewardedVideo() { return AdsState().onFinishRewardedVideo; }
engine::Event<>& AdsManager::OnFinishRewardedInterstitial() { return AdsState().onFinishRewardedInterstitial; }
engine::Event<>& AdsManager::OnDismissRewardedInterstitial() { return AdsState().onDismissRewardedInterstitial; }
engine::Event<>& AdsManager::OnLoadedRewardedInterstitial() { return AdsState().onLoadedRewardedInterstitial; }

ads::AdvertService& AdsManager::ServiceOf(engine::Device& device) {
  if (auto* service = device.Find<ads::AdvertService>()) return *service;
  auto queue = device.sharedWorkQueue();
  return device.Set<ads::AdvertService>(std::make_unique<ads::LocalAdvertSimulator>(
      [queue](std::function<void()> work) { queue->Post(std::move(work)); }));
}

void AdsManager::InitAfterLogin(engine::Device& device) {
  engine::Device::Scope scope(device);
  AdsState().afterLogin = device.messages().Subscribe("OnLoginComplete", [] { Init(); });
}

void AdsManager::Init() {
  engine::Device& device = engine::Device::Current();
  ServiceOf(device).Initialize([] { OnAdsInitialized().Raise(); });
  LoadRewardedInterstitialAd();
  LoadRewardedAd();
}

void AdsManager::LoadRewardedAd() {
  engine::Device& device = engine::Device::Current();
  AdsState().rewardedAd.reset();
  ServiceOf(device).LoadRewardedVideo([](std::shared_ptr<ads::RewardedAdvert> video, const std::string& error) {
    if (!video) {
      spdlog::error("Rewarded ad failed to load an ad with error : {}", error);
      return;
    }
    AdsState().rewardedAd = std::move(video);
  });
}

void AdsManager::ShowRewardedAd() {
  std::shared_ptr<ads::RewardedAdvert> video = AdsState().rewardedAd;
  if (!video || !video->CanShow()) {
    LoadRewardedAd();
    return;
  }
  LogMatchEvent("advert", {{"kind", "rewarded"}});
  AdsState().rewardedAd.reset();
  video->Show(ads::RewardedAdvertHandlers{
      .earned =
          [] {
            OnFinishRewardedVideo().Raise();
            LoadRewardedAd();
          },
      .closed = [] { LoadRewardedAd(); },
      .failedToShow = [](const std::string&) { LoadRewardedAd(); },
  });
}

void AdsManager::LoadRewardedInterstitialAd() {
  engine::Device& device = engine::Device::Current();
  AdsState().rewardedInterstitialAd.reset();
  ServiceOf(device).LoadRewardedInterstitial([](std::shared_ptr<ads::RewardedAdvert> advert, const std::string& error) {
    if (!advert) {
      spdlog::debug("rewarded interstitial failed to load: {}", error);
      return;
    }
    AdsState().rewardedInterstitialAd = std::move(advert);
    OnLoadedRewardedInterstitial().Raise();
  });
}

bool AdsManager::IsRewardedInterstitialLoaded() {
  const auto& advert = AdsState().rewardedInterstitialAd;
  return advert != nullptr && advert->CanShow();
}

void AdsManager::ShowRewardedInterstitialAd() {
  if (!IsRewardedInterstitialLoaded()) {
    LoadRewardedInterstitialAd();
    return;
  }
  std::shared_ptr<ads::RewardedAdvert> advert = std::move(AdsState().rewardedInterstitialAd);
  LogMatchEvent("advert", {{"kind", "rewarded_interstitial"}});
  advert->Show(ads::RewardedAdvertHandlers{
      .earned =
          [] {
            OnFinishRewardedInterstitial().Raise();
            LoadRewardedInterstitialAd();
          },
      .closed = [] { LoadRewardedInterstitialAd(); },
      .failedToShow =
          [](const std::string&) {
            OnDismissRewardedInterstitial().Raise();
            LoadRewardedInterstitialAd();
          },
  });
}

void AdsManager::ShowInterstitialAd() {
  engine::Device& device = engine::Device::Current();
  LogMatchEvent("advert", {{"kind", "interstitial"}});
  ServiceOf(device).ShowInterstitial([name = device.name()] { spdlog::debug("{}: interstitial closed", name); });
}

}  // namespace tavro::game
