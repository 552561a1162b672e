/*
 * Runs a set of banners shown one at a time, each paired by index with a page toggle and an
 * activation button. Create builds them and makes all available; a change of availability rebuilds
 * the ascending list availablePromotions and starts again from its first entry. ShowPromotion
 * swaps the visible banner, and the Rotate routine calls it after each wait. A tap on a toggle
 * goes through SelectPromotion, which lengthens the next wait through the shared promotionTimer.
 */
#include "game/economy/promotions.h"

#include <algorithm>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {
namespace {

constexpr const char* kRotationRoutine = "PromotionRotation";

}  // namespace

void Promotions::Promotion::Active(bool active) {
  SetActive(panel, active);
  // Set without notifying, so a change made by the carousel itself does not run the toggle's tap
  // handler.
  if (toggle) toggle->SetIsOnWithoutNotify(active);
}

void Promotions::Promotion::Available(bool value) {
  available = value;
  if (activation) activation->gameObject().SetActive(value);
}

Promotions& Promotions::Create(engine::Device& device, engine::GameObject* parent,
                               const std::vector<std::string>& banners) {
  engine::Device::Scope scope(device);
  engine::GameObject& root = device.CreateObject("Promotions", parent);
  auto& carousel = root.AddComponent<Promotions>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& pages = device.CreateObject("promotionPages", &root);
  std::vector<engine::WidgetRef> panels;
  std::vector<engine::WidgetRef> toggles;
  std::vector<engine::WidgetRef> activations;
  for (std::size_t i = 0; i < banners.size(); ++i) {
    engine::GameObject& panel = device.CreateObject(banners[i], &root);
    auto& activation = device.CreateObject("activation", &panel).AddComponent<engine::Button>();
    auto& toggle = device.CreateObject(banners[i], &pages).AddComponent<engine::Toggle>();
    panel.SetActive(false);
    carousel.promotions.push_back(Promotion{panel, toggle, activation, false});
    panels.emplace_back(panel);
    toggles.emplace_back(toggle);
    activations.emplace_back(activation);
    const int id = static_cast<int>(i);
    carousel.subscriptions_.push_back(toggle.onValueChanged.Subscribe([&carousel, id](bool) {
      carousel.SelectPromotion(id);
      // A tap never leaves an indicator out of step with the shown banner.
      const auto& page = carousel.promotions[id].toggle;
      // Tapping the shown banner's own toggle would switch it off: SelectPromotion returns at once
      // for that id, and this line turns it on again.
      if (page) page->SetIsOnWithoutNotify(id == carousel.currentPromotion);
    }));
  }
  widgets.RegisterArray("promotions", panels);
  widgets.RegisterArray("promotionToggles", toggles);
  widgets.RegisterArray("promotionActivations", activations);
  carousel.SetupPromotion();
  return carousel;
}

Promotions* Promotions::Instance(engine::Device& device) { return device.world().FindObjectOfType<Promotions>(true); }

void Promotions::OnActivation(int id, std::function<void()> action) {
  if (id < 0 || static_cast<std::size_t>(id) >= promotions.size() || !promotions[id].activation) return;
  subscriptions_.push_back(promotions[id].activation->onClick.Subscribe(std::move(action)));
}

void Promotions::SetupPromotion() {
  for (std::size_t i = 0; i < promotions.size(); ++i) EnablePromotion(static_cast<int>(i), true);
}

void Promotions::EnablePromotion(int id, bool available) {
  if (id < 0 || static_cast<std::size_t>(id) >= promotions.size()) return;
  promotions[id].Available(available);
  // Runs even when the value did not change, so a call with a valid id returns the carousel to its
  // lowest available banner and restarts the wait.
  UpdateAvailablePromotions();
}

void Promotions::UpdateAvailablePromotions() {
  availablePromotions.clear();
  for (std::size_t i = 0; i < promotions.size(); ++i) {
    if (promotions[i].Available()) availablePromotions.push_back(static_cast<int>(i));
  }
  if (availablePromotions.empty()) {
    StopRoutine(kRotationRoutine);
    for (Promotion& promotion : promotions) promotion.Active(false);
    return;
  }
  ActivePromotion(availablePromotions.front());
}

void Promotions::ActivePromotion(int id) {
  ShowPromotion(id);
  StopRoutine(kRotationRoutine);
  StartRoutine(kRotationRoutine, Rotate());
}

void Promotions::SelectPromotion(int id) {
  if (id == currentPromotion) return;
  if (id < 0 || static_cast<std::size_t>(id) >= promotions.size()) return;
  // Must be set before ActivePromotion restarts the routine, whose first wait reads it: the picked
  // banner stays 20 seconds, then Rotate puts promotionTime back.
  promotionTimer = kSelectedHoldSeconds;
  ActivePromotion(id);
}

int Promotions::GetNextPromotion() const {
  if (availablePromotions.empty()) return currentPromotion;
  if (availablePromotions.size() == 1) return availablePromotions.front();
  // Needs the ascending order that UpdateAvailablePromotions builds. With {0, 2, 3} available, 2
  // is followed by 3 and 3 wraps to 0; a picked but unavailable 1 is followed by 2.
  const auto next = std::upper_bound(availablePromotions.begin(), availablePromotions.end(), currentPromotion);
  return next != availablePromotions.end() ? *next : availablePromotions.front();
}

void Promotions::ShowPromotion(int id) {
  if (currentPromotion >= 0 && static_cast<std::size_t>(currentPromotion) < promotions.size()) {
    // The old banner goes off before the new one comes on; in the reverse order, showing the
    // current id again would leave it hidden.
    promotions[currentPromotion].Active(false);
  }
  currentPromotion = id;
  promotions[id].Active(true);
}

engine::Routine Promotions::Rotate() {
  for (;;) {
    co_await engine::WaitForSeconds{static_cast<float>(promotionTimer)};
    promotionTimer = promotionTime;
    if (availablePromotions.empty()) co_return;
    ShowPromotion(GetNextPromotion());
  }
}

}  // namespace tavro::game
