/*
 * Shows a timed offer, keeps its countdown text current and takes the offer away when it is bought
 * or expired. The inventory message leads to CheckDeal, which reads or creates the saved end time,
 * shows the offer and starts a repeating UpdateTimer. Each tick compares whenDealEnd with the
 * device clock instead of counting down, so late ticks add no drift. EnableDeal switches the
 * banner, the panel and isAvalable together, so that they agree.
 */
#include "game/economy/special_deal.h"

#include <fmt/format.h>

#include "game/account/backend.h"
#include "game/account/save_manager.h"
#include "game/economy/device_date_text.h"
#include "game/economy/promotions.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

constexpr const char* kDealTimerInvoke = "SpecialDealTimer";
constexpr std::int64_t kDealSecondsPerDay = 86'400;

}  // namespace

SpecialDeal& SpecialDeal::Create(engine::Device& device, engine::GameObject* parent, std::string dealName,
                                 Promotions* promotions, int promotionId) {
  engine::Device::Scope scope(device);
  engine::GameObject& root = device.CreateObject("SpecialDeal", parent);
  auto& deal = root.AddComponent<SpecialDeal>();
  auto& widgets = engine::WidgetRegistry::On(root);
  deal.dealName = std::move(dealName);
  deal.promotionId = promotionId;
  // Without promotions the handle stays empty, and EnableDeal then leaves the banner alone.
  if (promotions != nullptr) deal.promotions = *promotions;
  engine::GameObject& panel = widgets.AddObject("specialDealPanel");
  deal.specialDealPanel = panel;
  deal.specialDealTimer = widgets.Add<engine::Text>("specialDealTimer");
  deal.specialDealTimerInPanel = widgets.Add<engine::Text>("specialDealTimerInPanel", &panel);
  // Hidden until the first inventory shows whether the player may have it.
  deal.EnableDeal(false);
  return deal;
}

void SpecialDeal::OnEnable() {
  inventoryLoaded_ = device().messages().Subscribe("OnCompleteLoadInventory", [this] { CheckDeal(); });
}

void SpecialDeal::OnDisable() { inventoryLoaded_ = {}; }

void SpecialDeal::CheckDeal() {
  // The timer is cancelled too, because an earlier check may have left it running.
  const auto end = [this] {
    CancelInvoke(kDealTimerInvoke);
    EnableDeal(false);
  };
  if (Backend::IsBoughtDeal(dealName)) {
    end();
    return;
  }
  // The key carries the deal's name, so each name has its own saved end.
  const std::string key = dealName + "endTimer";
  const std::int64_t now = DeviceDateText::Now();
  if (SaveManager::isSaved(key, true)) {
    // A stored end that cannot be read has no time left: the offer is not extended.
    whenDealEnd = DeviceDateText::Parse(SaveManager::GetString(key, "", true)).value_or(now);
    // The saved end stays in place after expiry, so later checks stop here again instead of
    // starting a new countdown.
    if (whenDealEnd <= now) {
      end();
      return;
    }
  } else {
    // With the default 5 days the end is now + 432,000 seconds.
    whenDealEnd = now + dealTimeInDays * kDealSecondsPerDay;
    SaveManager::SaveString(key, DeviceDateText::Format(whenDealEnd), true);
  }
  EnableDeal(true);
  // Must follow EnableDeal(true), since repeating is scheduled only while isAvalable is set.
  StartDealTimer();
}

void SpecialDeal::EnableDeal(bool active) {
  if (promotionId >= 0 && promotions) promotions->EnablePromotion(promotionId, active);
  SetActive(specialDealPanel, active);
  isAvalable = active;
}

void SpecialDeal::StartDealTimer() {
  CancelInvoke(kDealTimerInvoke);
  UpdateTimer();
  // The UpdateTimer call just above may already have found the time spent and cleared isAvalable.
  if (isAvalable)
    InvokeRepeating(
        kDealTimerInvoke, [this] { UpdateTimer(); }, 1.0f, 1.0f);
}

void SpecialDeal::UpdateTimer() {
  const std::int64_t remaining = whenDealEnd - DeviceDateText::Now();
  if (remaining <= 0) {
    CancelInvoke(kDealTimerInvoke);
    EnableDeal(false);
    return;
  }
  const std::string text = GetTimer(remaining);
  if (specialDealTimer) specialDealTimer->SetText(text);
  if (specialDealTimerInPanel) specialDealTimerInPanel->SetText(text);
}

std::string SpecialDeal::GetTimer(std::int64_t remainingSeconds) {
  // 93,784 seconds leave a rest of 7,384, shown as 02:03:04, and the whole result is "1d.
  // 02:03:04"; 86,399 gives just "23:59:59".
  const std::int64_t rest = remainingSeconds % kDealSecondsPerDay;
  const std::string clock = fmt::format("{:02}:{:02}:{:02}", rest / 3600, rest / 60 % 60, rest % 60);
  if (remainingSeconds < kDealSecondsPerDay) return clock;
  return fmt::format("{}d.  {}", remainingSeconds / kDealSecondsPerDay, clock);
}

}  // namespace tavro::game
