#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Toggle;
}  // namespace tavro::engine

namespace tavro::game {

// The promotion carousel of the launcher's main screen: banners that take
// turns by themselves, page indicators that pick one, and banners that
// other parts (a special deal) make available or not.
class Promotions : public engine::Component {
 public:
  struct Promotion {
    engine::Handle<engine::GameObject> panel;
    engine::Handle<engine::Toggle> toggle;
    engine::Handle<engine::Button> activation;
    bool available = false;

    void Active(bool active);
    [[nodiscard]] bool Available() const { return available; }
    void Available(bool value);
  };

  static constexpr int kSelectedHoldSeconds = 20;

  std::vector<Promotion> promotions;
  int promotionTime = 2;
  std::vector<int> availablePromotions;
  int currentPromotion = 0;
  int promotionTimer = 2;

  // Builds the carousel under parent with one banner per name, in order.
  static Promotions& Create(engine::Device& device, engine::GameObject* parent,
                            const std::vector<std::string>& banners);
  static Promotions* Instance(engine::Device& device);

  void SetupPromotion();
  void EnablePromotion(int id, bool available);
  void UpdateAvailablePromotions();
  void ActivePromotion(int id);
  void SelectPromotion(int id);
  [[nodiscard]] int GetNextPromotion() const;
  // What tapping banner id's activation button does.
  void OnActivation(int id, std::function<void()> action);

 private:
  void ShowPromotion(int id);
  engine::Routine Rotate();

  std::vector<engine::Subscription> subscriptions_;
};

}  // namespace tavro::game
