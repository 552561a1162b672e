// The shop's rewarded adverts: a few views per hour, then a pause counted down on the buttons.
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/economy/device_date_text.h"
#include "game/economy/shop.h"
#include "game/lobby/ads_manager.h"
#include "game/match/match_event_log.h"
#include "game/match/translate_key.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

// The view count and the end of the pause are saved under these keys, which lets LoadAdsCount
// restore both.
constexpr const char* kAdViewsCountKey = "AdViewsCount";
constexpr const char* kAdTimeoutKey = "AdTimeout";
constexpr const char* kAdTimerInvoke = "AdTimer";
constexpr std::int64_t kAdPauseSeconds = 3600;

}  // namespace

void Shop::WatchAddButton() { AdsManager::ShowRewardedAd(); }

void Shop::FinishRewardedVideo() {
  // The view is counted at once, without waiting for the answer to the report.
  Backend::FinishRewardedVideo(0);
  AddAdView();
}

void Shop::StartAdAward() {
  SetActive(adRewardPanel, true);
  const std::string reward = Backend::AdReward();
  // Setting each panel also hides the one shown for an earlier reward.
  for (const AdAward& award : adAwards) SetActive(award.panel, award.key == reward);
}

void Shop::LoadAdsCount() {
  viewsCount = SaveManager::GetInt(kAdViewsCountKey, 0, true);
  if (viewsCount >= adMaxViews) {
    // Keeps the counter from going below zero: a saved 7 with a limit of 5 would otherwise read
    // "-2 / 5".
    viewsCount = adMaxViews;
    adTimeout.reset();
    if (SaveManager::isSaved(kAdTimeoutKey, true)) {
      adTimeout = DeviceDateText::Parse(SaveManager::GetString(kAdTimeoutKey, "", true));
    }
    // An unreadable or missing end counts as passed: the views come back.
    if (adTimeout && *adTimeout > DeviceDateText::Now()) {
      StartAdTimer();
    } else {
      ResetAd();
    }
  }
  UpdateAdViewCounter();
}

void Shop::AddAdView() {
  ++viewsCount;
  SaveManager::SaveInt(kAdViewsCountKey, viewsCount, true);
  // The view that reaches the limit starts the pause. With a limit of 5, a fifth view at second
  // 1000 sets the end to 4600.
  if (viewsCount == adMaxViews) {
    adTimeout = DeviceDateText::Now() + kAdPauseSeconds;
    SaveManager::SaveString(kAdTimeoutKey, DeviceDateText::Format(*adTimeout), true);
    StartAdTimer();
  }
  UpdateAdViewCounter();
}

void Shop::AdRewardRefused(std::int64_t seconds) {
  LogMatchEvent("advert_refused", {{"from", "FinishVideo"}, {"seconds", seconds}, {"wait", seconds}});
  const std::int64_t allowedAt = DeviceDateText::Now() + seconds;
  // The later end wins: with 3600 seconds still to wait, a refusal for 600 does not shorten the
  // pause.
  if (!adTimeout || *adTimeout < allowedAt) adTimeout = allowedAt;
  viewsCount = adMaxViews;
  SaveManager::SaveInt(kAdViewsCountKey, viewsCount, true);
  SaveManager::SaveString(kAdTimeoutKey, DeviceDateText::Format(*adTimeout), true);
  UpdateAdViewCounter();
  // If the end has already been reached, as with 0 seconds and no later end, this resets the count
  // and frees the buttons right away.
  StartAdTimer();
}

void Shop::ResetAd() {
  viewsCount = 0;
  SaveManager::SaveInt(kAdViewsCountKey, viewsCount, true);
  UpdateAdViewCounter();
}

void Shop::UpdateAdViewCounter() {
  SetActiveAds(viewsCount < adMaxViews);
  // After 2 of 5 views this reads "3 / 5", the views left and not those used.
  const std::string remaining = fmt::format("{} / {}", adMaxViews - viewsCount, adMaxViews);
  for (const auto& count : adCounts) {
    if (count) count->SetText(remaining);
  }
}

void Shop::SetActiveAds(bool active) {
  for (const auto& button : adViewsButton) {
    engine::SetInteractable(button, active);
  }
  // While inactive the labels are left alone, because the countdown writes to them.
  if (active) ShowAdTexts(TranslateKey(device(), "FREE"));
}

std::string Shop::AdTimerText(std::int64_t remainingSeconds) {
  const std::int64_t hours = remainingSeconds / 3600;
  const std::int64_t minutes = remainingSeconds / 60 % 60;
  const std::int64_t seconds = remainingSeconds % 60;
  // 3599 seconds give "59:59", 3600 give "01:00:00" and 3725 give "01:02:05".
  if (hours == 0) return fmt::format("{:02}:{:02}", minutes, seconds);
  return fmt::format("{:02}:{:02}:{:02}", hours, minutes, seconds);
}

void Shop::StartAdTimer() {
  // Cancelling first keeps a single timer running. The direct update shows the time without a
  // second's delay and may already end the pause, so the end is checked again before repeating.
  CancelInvoke(kAdTimerInvoke);
  UpdateAdTimer();
  if (adTimeout && *adTimeout > DeviceDateText::Now()) {
    InvokeRepeating(
        kAdTimerInvoke, [this] { UpdateAdTimer(); }, 1.0f, 1.0f);
  }
}

void Shop::UpdateAdTimer() {
  const std::int64_t now = DeviceDateText::Now();
  if (adTimeout && *adTimeout > now) {
    ShowAdTexts(AdTimerText(*adTimeout - now));
    return;
  }
  // The pause is over: the ticking stops and the views come back.
  CancelInvoke(kAdTimerInvoke);
  ResetAd();
}

void Shop::ShowAdTexts(const std::string& text) {
  for (const auto& label : adText) {
    if (label) label->SetText(text);
  }
}

}  // namespace tavro::game
