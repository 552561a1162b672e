/*
 * Keeps one advert of each kind loaded ahead for the current device and turns the service's
 * callbacks into events. A load empties its slot and fills it when the service answers; a show
 * takes the advert out of the slot, hands it to the service with handlers, and those handlers log,
 * raise events and request the next one. Slots, events and the test flag live together in a state
 * object on the device, so devices do not share them. Every entry point, and every callback,
 * relies on Device::Current() being the right device when it runs.
 */
#include "game/lobby/ads_manager.h"

#include <memory>
#include <string>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/lobby/advert_settings.h"
#include "game/match/advert_watching.h"
#include "game/match/match_event_log.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/engine/device.h"

namespace tavro::game {
namespace {

// Per-device state. An empty slot means that nothing is ready: the load is still under way, it
// failed, or the advert has been taken for showing.
struct AdsManagerState {
  std::shared_ptr<ads::InterstitialAdvert> interstitialAd;
  std::shared_ptr<ads::RewardedAdvert> rewardedAd;
  std::shared_ptr<ads::RewardedAdvert> rewardedInterstitialAd;
  bool test = false;
  engine::Event<> onAdsInitialized;
  engine::Event<> onFinishRewardedVideo;
  engine::Event<> onFinishRewardedInterstitial;
  engine::Event<> onDismissRewardedInterstitial;
  engine::Event<> onLoadedRewardedInterstitial;
  engine::Event<> onInterstitialShown;
};

// Creates the state on first use, so events can be subscribed to and the test flag set before Init
// has run.
AdsManagerState& AdsState() { return engine::Device::Current().FindOrEmplace<AdsManagerState>(); }

// The advert unit of a kind for the current device, the test unit when `test`.
const std::string& UnitOf(AdvertUnit AdvertSettings::*kind) {
  // The function returns a reference, so the fallback for a device without settings has to be
  // static to outlive the call.
  static const std::string kNoUnit;
  const AdvertSettings* settings = AdvertSettings::Of(engine::Device::Current());
  // The member pointer picks the kind and the flag picks the id: &AdvertSettings::interstitial
  // with test set gives interstitial.test. The flag is read at each load, so a change affects the
  // next request, not an advert already held.
  return settings != nullptr ? (settings->*kind).For(AdsState().test) : kNoUnit;
}

void LogAdvert(const char* kind, const char* stage, const std::string& error = {}) {
  nlohmann::json fields{{"kind", kind}, {"stage", stage}};
  // The "error" field is left out when there is no error text, so ordinary stages log just the
  // kind and the stage.
  if (!error.empty()) fields["error"] = error;
  LogMatchEvent("advert", std::move(fields));
}

}  // namespace

engine::Event<>& AdsManager::OnAdsInitialized() { return AdsState().onAdsInitialized; }
engine::Event<>& AdsManager::OnFinishRewardedVideo() { return AdsState().onFinishRewardedVideo; }
engine::Event<>& AdsManager::OnFinishRewardedInterstitial() { return AdsState().onFinishRewardedInterstitial; }
engine::Event<>& AdsManager::OnDismissRewardedInterstitial() { return AdsState().onDismissRewardedInterstitial; }
engine::Event<>& AdsManager::OnLoadedRewardedInterstitial() { return AdsState().onLoadedRewardedInterstitial; }
engine::Event<>& AdsManager::OnInterstitialShown() { return AdsState().onInterstitialShown; }

bool& AdsManager::test() { return AdsState().test; }

ads::AdvertService& AdsManager::ServiceOf(engine::Device& device) {
  if (auto* service = device.Find<ads::AdvertService>()) return *service;
  // The simulator is stored under the interface type, so the next call finds this same instance in
  // the line above.
  return device.Set<ads::AdvertService>(std::make_unique<ads::LocalAdvertSimulator>(device));
}

void AdsManager::Init() {
  engine::Device& device = engine::Device::Current();
  // The ready callback does nothing but raise the event. The three loads below are requested as
  // soon as Initialize returns, without waiting for that callback.
  ServiceOf(device).Initialize([] { OnAdsInitialized().Raise(); });
  LoadInterstitialAd();
  LoadRewardedInterstitialAd();
  LoadRewardedAd();
}

// ---- interstitial ----

void AdsManager::LoadInterstitialAd() {
  engine::Device& device = engine::Device::Current();
  // Emptied before the request, so a failed load leaves nothing held and the old advert cannot be
  // shown in the meantime.
  AdsState().interstitialAd.reset();
  ServiceOf(device).LoadInterstitial(UnitOf(&AdvertSettings::interstitial),
                                     [](std::shared_ptr<ads::InterstitialAdvert> advert, const std::string& error) {
                                       if (!advert) {
                                         // There is no retry here; the slot stays empty until the
                                         // next load, which ShowInterstitialAd requests when it
                                         // finds nothing to show.
                                         LogAdvert("interstitial", "load_failed", error);
                                         return;
                                       }
                                       AdsState().interstitialAd = std::move(advert);
                                     });
}

void AdsManager::ShowInterstitialAd() {
  // This local pointer keeps the advert alive through Show after the slot has been reset below.
  std::shared_ptr<ads::InterstitialAdvert> advert = AdsState().interstitialAd;
  // An advert may be held and yet no longer be showable. Both cases request a fresh one and
  // return, so this call shows nothing and raises no event.
  if (!advert || !advert->CanShow()) {
    LoadInterstitialAd();
    return;
  }
  AdsState().interstitialAd.reset();
  LogAdvert("interstitial", "shown");
  // The watching flag is set when the advert has really opened, not when Show is called. Closing
  // and failing share InterstitialClosed, so code waiting for OnInterstitialShown goes on in
  // either case.
  advert->Show(ads::InterstitialHandlers{
      .opened = [] { engine::Device::Current().FindOrEmplace<AdvertWatching>().isWatchingAdd = true; },
      .closed =
          [] {
            LogAdvert("interstitial", "closed");
            InterstitialClosed();
          },
      .failed =
          [](const std::string& error) {
            LogAdvert("interstitial", "failed", error);
            InterstitialClosed();
          },
  });
}

void AdsManager::InterstitialClosed() {
  // The next advert is requested before the event is raised, so the request is already out when
  // subscribers run.
  LoadInterstitialAd();
  // The service's handlers already run as main-thread work; the event and the
  // flag follow in the same drain.
  OnInterstitialShown().Raise();
  // Cleared after the event, so IsWatchingAdd still returns true for subscribers while they handle
  // OnInterstitialShown.
  engine::Device::Current().FindOrEmplace<AdvertWatching>().isWatchingAdd = false;
}

bool AdsManager::IsWatchingAdd() {
  // Uses Find rather than FindOrEmplace, so asking creates nothing; a device with no
  // AdvertWatching counts as not watching.
  const auto* watching = engine::Device::Current().Find<AdvertWatching>();
  return watching != nullptr && watching->isWatchingAdd;
}

// ---- rewarded video ----

void AdsManager::LoadRewardedAd() {
  engine::Device& device = engine::Device::Current();
  AdsState().rewardedAd.reset();
  ServiceOf(device).LoadRewardedVideo(UnitOf(&AdvertSettings::rewardedVideo),
                                      [](std::shared_ptr<ads::RewardedAdvert> video, const std::string& error) {
                                        if (!video) {
                                          spdlog::error("Rewarded ad failed to load an ad with error : {}", error);
                                          LogAdvert("rewarded", "load_failed", error);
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
  // The slot is emptied before showing, so a second call during playback cannot show the same
  // video again; it would go to the load branch instead.
  AdsState().rewardedAd.reset();
  LogAdvert("rewarded", "shown");
  video->Show(ads::RewardedAdvertHandlers{
      .earned =
          [] {
            LogAdvert("rewarded", "earned");
            // The reward is tied to this handler alone: closing or failing raises no event, so
            // subscribers grant nothing for a video left early.
            OnFinishRewardedVideo().Raise();
            LoadRewardedAd();
          },
      .closed =
          [] {
            LogAdvert("rewarded", "closed");
            // A video closed without a reward never reaches the earned handler, so the next one
            // has to be requested here as well.
            LoadRewardedAd();
          },
      .failedToShow =
          [](const std::string& error) {
            LogAdvert("rewarded", "failed", error);
            LoadRewardedAd();
          },
  });
}

// ---- rewarded interstitial ----

void AdsManager::LoadRewardedInterstitialAd() {
  engine::Device& device = engine::Device::Current();
  AdsState().rewardedInterstitialAd.reset();
  ServiceOf(device).LoadRewardedInterstitial(UnitOf(&AdvertSettings::rewardedInterstitial),
                                             [](std::shared_ptr<ads::RewardedAdvert> advert, const std::string& error) {
                                               if (!advert) {
                                                 spdlog::debug("rewarded interstitial failed to load: {}", error);
                                                 LogAdvert("rewarded_interstitial", "load_failed", error);
                                                 return;
                                               }
                                               AdsState().rewardedInterstitialAd = std::move(advert);
                                               // Raised after the slot is filled, so a subscriber
                                               // may call ShowRewardedInterstitialAd at once and
                                               // find the advert there.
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
  // The check above guarantees a held advert. Moving it out leaves the slot null, so
  // IsRewardedInterstitialLoaded turns false before the advert is on screen.
  std::shared_ptr<ads::RewardedAdvert> advert = std::move(AdsState().rewardedInterstitialAd);
  LogAdvert("rewarded_interstitial", "shown");
  advert->Show(ads::RewardedAdvertHandlers{
      .earned =
          [] {
            LogAdvert("rewarded_interstitial", "earned");
            OnFinishRewardedInterstitial().Raise();
            LoadRewardedInterstitialAd();
          },
      .closed =
          [] {
            LogAdvert("rewarded_interstitial", "closed");
            LoadRewardedInterstitialAd();
          },
      .failedToShow =
          [](const std::string& error) {
            LogAdvert("rewarded_interstitial", "failed", error);
            // Only a failure to show raises the dismiss event; closing the advert is logged and
            // followed by a reload, without an event.
            OnDismissRewardedInterstitial().Raise();
            LoadRewardedInterstitialAd();
          },
  });
}

}  // namespace tavro::game
