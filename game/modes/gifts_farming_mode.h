#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/match/game_mode.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::game {

class GiftsFarmingHUD;

// Gifts farming: a room where players watch rewarded adverts side by side.
// Each finished advert is reported to the backend ("WatchAdd"), every
// giftCount-th of the account's lifetime as a special one, and the room's
// status feed tells who is watching and what they got. Between two adverts a
// wait runs; the watch button shows once it is over and an advert is loaded.
class GiftsFarmingMode : public GameMode {
 public:
  static constexpr int kGiftCount = 40;
  static constexpr int kGiftTimer = 20;

  explicit GiftsFarmingMode(std::shared_ptr<const GameSettings> settings);
  ~GiftsFarmingMode() override;

  [[nodiscard]] bool IsSocialRoom() const override { return true; }
  void Init() override;
  void Disconnected() override;

  void StartAdsTimer();
  void CheckIfAdIsLoaded();
  void CheckAdCanBeShown();
  void WatchAd();
  void OnAdWatched();
  void OnAdDismissed();
  void ProcessGift();

  // A report sent to the backend, with what undoes its count.
  struct AdReport {
    bool special = false;
    int untilGiftBefore = 0;
  };
  // The backend refused `refused`: it is not counted, and the wait runs until
  // a report would pass (at least the wait already running).
  void OnAdRefused(const AdReport& refused, std::int64_t seconds);

  [[nodiscard]] GiftsFarmingHUD* Hud() const { return giftsFarmingHUD_.Get(); }

  int viewsCount = 0;
  int giftCount = kGiftCount;
  int untilGiftCount = kGiftCount;
  int giftTimer = kGiftTimer;
  bool isTimerActive = false;

 private:
  void UpdateUntilGift();
  void ShowViewsCount();
  void RunWait(int seconds);
  engine::Routine WaitBetweenAds(int seconds);

  engine::Handle<GiftsFarmingHUD> giftsFarmingHUD_;
  std::vector<engine::Subscription> subscriptions_;
  // What a report's refusal handler reaches this object through: emptied at
  // Disconnected and with the object, so a late refusal only takes back the
  // stored count.
  std::shared_ptr<GiftsFarmingMode*> self_;
  int waitLeft_ = 0;
};

}  // namespace tavro::game
