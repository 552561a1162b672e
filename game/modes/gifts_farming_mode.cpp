/*
 * Runs the cycle of a rewarded-advert room: a countdown, a watch button, an advert, a report to
 * the backend, then the countdown again. Init subscribes to the advert and backend events and
 * starts the first wait; finishing or dismissing an advert leads back to StartAdsTimer.
 * isTimerActive decides what reveals the button: during a wait a load event is ignored and the end
 * of the wait looks for an advert, afterwards the load event itself shows the button. A view is
 * counted and stored before the backend answers, so a refusal has to take it back.
 */
#include "game/modes/gifts_farming_mode.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/lobby/ads_manager.h"
#include "game/match/game_controller.h"
#include "game/match/match_event_log.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/translate_key.h"
#include "game/modes/gifts_farming_hud.h"
#include "game/modes/local_match.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

constexpr std::string_view kGiftsWaitRoutine = "GiftsFarmingWait";
constexpr const char* kGiftsViewsCountKey = "viewsCount";

void GiftsBroadcastStatus(const std::string& text) {
  const GameController* controller = GameController::Instance();
  if (MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr) {
    parts->OnSendUIStatus(text, false);
  }
}

}  // namespace

GiftsFarmingMode::GiftsFarmingMode(std::shared_ptr<const GameSettings> settings) : GameMode(std::move(settings)) {}

GiftsFarmingMode::~GiftsFarmingMode() {
  // The wait runs on the HUD but belongs to this rule object.
  if (GiftsFarmingHUD* hud = Hud()) hud->StopRoutine(kGiftsWaitRoutine);
}

void GiftsFarmingMode::Init() {
  isTimerActive = false;
  viewsCount = 0;
  giftTimer = kGiftTimer;
  untilGiftCount = kGiftCount;
  giftsFarmingHUD_ = CreateHUD<GiftsFarmingHUD>();
  // Dropping the old subscriptions first keeps a repeated Init from handling one event twice.
  subscriptions_.clear();
  self_ = std::make_shared<GiftsFarmingMode*>(this);
  subscriptions_.push_back(Backend::OnWatchedAdd().Subscribe([this] { ProcessGift(); }));
  subscriptions_.push_back(AdsManager::OnFinishRewardedInterstitial().Subscribe([this] { OnAdWatched(); }));
  subscriptions_.push_back(AdsManager::OnDismissRewardedInterstitial().Subscribe([this] { OnAdDismissed(); }));
  subscriptions_.push_back(AdsManager::OnLoadedRewardedInterstitial().Subscribe([this] { CheckAdCanBeShown(); }));

  viewsCount = SaveManager::GetInt(kGiftsViewsCountKey, 0, true);
  ShowViewsCount();
  AdsManager::LoadRewardedInterstitialAd();
  StartAdsTimer();
  UpdateUntilGift();
  if (GiftsFarmingHUD* hud = Hud(); hud != nullptr && hud->WatchAd() != nullptr) {
    subscriptions_.push_back(hud->WatchAd()->onClick.Subscribe([this] { WatchAd(); }));
  }
}

void GiftsFarmingMode::Disconnected() {
  subscriptions_.clear();
  self_.reset();
}

void GiftsFarmingMode::StartAdsTimer() {
  // A running wait is left alone, so a dismissal neither restarts the countdown nor cuts short a
  // longer wait set by a refusal.
  if (isTimerActive) return;
  giftTimer = kGiftTimer;
  RunWait(giftTimer);
}

void GiftsFarmingMode::RunWait(int seconds) {
  GiftsFarmingHUD* hud = Hud();
  if (hud == nullptr) return;
  ShowWidget(hud->WatchAd(), false);
  ShowWidget(hud->TimerBeforeNextView().Get(), true);
  // Only one countdown may run, so a refusal's wait replaces the current one. The flag goes up
  // before the routine starts, because a wait of zero seconds clears it without ever suspending.
  hud->StopRoutine(kGiftsWaitRoutine);
  isTimerActive = true;
  hud->StartRoutine(std::string(kGiftsWaitRoutine), WaitBetweenAds(seconds));
}

engine::Routine GiftsFarmingMode::WaitBetweenAds(int seconds) {
  const std::string wait = TranslateKey(engine::Device::Current(), "WAIT");
  for (int i = 0; i < seconds; ++i) {
    // A wait of 20 seconds shows 20, 19 and so on down to 1. OnAdRefused reads waitLeft_ as the
    // lower limit of a new wait.
    waitLeft_ = seconds - i;
    if (GiftsFarmingHUD* hud = Hud())
      engine::SetText(hud->TimerBeforeNextView(), fmt::format("{1} : {0}", waitLeft_, wait));
    co_await engine::WaitForSeconds{1.0f};
  }
  waitLeft_ = 0;
  isTimerActive = false;
  CheckIfAdIsLoaded();
}

void GiftsFarmingMode::CheckIfAdIsLoaded() {
  GiftsFarmingHUD* hud = Hud();
  if (hud == nullptr) return;
  if (AdsManager::IsRewardedInterstitialLoaded()) {
    ShowWidget(hud->TimerBeforeNextView().Get(), false);
    ShowWidget(hud->WatchAd(), true);
    return;
  }
  // With no advert ready, this text stays until the load event reaches CheckAdCanBeShown.
  engine::SetText(hud->TimerBeforeNextView(), "Loading...");
  ShowWidget(hud->TimerBeforeNextView().Get(), true);
  ShowWidget(hud->WatchAd(), false);
}

void GiftsFarmingMode::CheckAdCanBeShown() {
  if (isTimerActive) return;
  GiftsFarmingHUD* hud = Hud();
  if (hud == nullptr) return;
  ShowWidget(hud->TimerBeforeNextView().Get(), false);
  ShowWidget(hud->WatchAd(), true);
}

void GiftsFarmingMode::WatchAd() {
  if (!AdsManager::IsRewardedInterstitialLoaded()) {
    AdsManager::LoadRewardedInterstitialAd();
    CheckIfAdIsLoaded();
    return;
  }
  GiftsBroadcastStatus(fmt::format("<b>{0}</b> {1}", Backend::GetPlayerDisplayName(),
                                   TranslateKey(engine::Device::Current(), "watching add")));
  // Hidden before the advert opens, so the button cannot be clicked again meanwhile.
  if (GiftsFarmingHUD* hud = Hud()) ShowWidget(hud->WatchAd(), false);
  AdsManager::ShowRewardedInterstitialAd();
}

void GiftsFarmingMode::OnAdWatched() {
  ++viewsCount;
  SaveManager::SaveInt(kGiftsViewsCountKey, viewsCount, true);
  ShowViewsCount();
  // Tested after the increment: with giftCount at 40, views 40 and 80 are special. A refused 40th
  // view goes back to 39, so the next advert is special again.
  const bool special = viewsCount % giftCount == 0;
  const AdReport report{special, untilGiftCount};
  Backend::WatchAdd(special, [self = std::weak_ptr<GiftsFarmingMode*>(self_), report](std::int64_t seconds) {
    if (const auto mode = self.lock()) {
      (*mode)->OnAdRefused(report, seconds);
      return;
    }
    // The player has left the room: the stored count outlives it.
    SaveManager::SaveInt(kGiftsViewsCountKey, std::max(0, SaveManager::GetInt(kGiftsViewsCountKey, 0, true) - 1), true);
  });
  if (!special) {
    --untilGiftCount;
  } else {
    untilGiftCount = giftCount;
  }
  UpdateUntilGift();
  StartAdsTimer();
}

void GiftsFarmingMode::OnAdDismissed() { StartAdsTimer(); }

void GiftsFarmingMode::ProcessGift() {
  // The indices reorder the arguments: player name, the word for "got", then the reward in bold.
  GiftsBroadcastStatus(fmt::format("{1} {2} <b>{0}</b>", Backend::AdReward(), Backend::GetPlayerDisplayName(),
                                   TranslateKey(engine::Device::Current(), "got")));
}

void GiftsFarmingMode::OnAdRefused(const AdReport& refused, std::int64_t seconds) {
  viewsCount = std::max(0, viewsCount - 1);
  SaveManager::SaveInt(kGiftsViewsCountKey, viewsCount, true);
  ShowViewsCount();
  // A special report had reset the counter to giftCount, so its earlier value, say 1, is put back.
  // An ordinary one had taken off one, which is added again without undoing what later reports
  // changed.
  untilGiftCount = refused.special ? refused.untilGiftBefore : untilGiftCount + 1;
  UpdateUntilGift();
  // With 12 seconds left, a refusal of 5 waits 12 and one of 60 waits 60. Negative values also end
  // at waitLeft_, and values too large for int are capped before the cast.
  const int wait = static_cast<int>(std::clamp<std::int64_t>(seconds, waitLeft_, std::numeric_limits<int>::max()));
  LogMatchEvent("advert_refused", {{"from", "WatchAdd"}, {"seconds", seconds}, {"wait", wait}});
  RunWait(wait);
}

void GiftsFarmingMode::UpdateUntilGift() {
  if (GiftsFarmingHUD* hud = Hud()) {
    engine::SetText(hud->UntilGift(), fmt::format("{1} : <b>{0}</b>", untilGiftCount,
                                                  TranslateKey(engine::Device::Current(), "To Special Gift")));
  }
}

void GiftsFarmingMode::ShowViewsCount() {
  if (GiftsFarmingHUD* hud = Hud()) engine::SetText(hud->ViewsCounter(), std::to_string(viewsCount));
}

}  // namespace tavro::game
