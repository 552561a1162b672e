#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class Promotions;

// A time-limited offer of one bundle: counted down on the device from the
// first time this user sees it, withdrawn once the player owns the bundle
// or the time has run out, and never offered again after that.
class SpecialDeal : public engine::Component {
 public:
  std::string dealName;  // the catalogue item id of the offered bundle
  int dealTimeInDays = 5;
  int promotionId = -1;  // the carousel banner showing the offer; -1 for none
  engine::Handle<Promotions> promotions;
  engine::Handle<engine::GameObject> specialDealPanel;
  engine::Handle<engine::Text> specialDealTimer;
  engine::Handle<engine::Text> specialDealTimerInPanel;
  std::int64_t whenDealEnd = 0;  // UTC unix seconds
  bool isAvalable = false;

  static SpecialDeal& Create(engine::Device& device, engine::GameObject* parent, std::string dealName,
                             Promotions* promotions, int promotionId);

  [[nodiscard]] bool IsAvailable() const { return isAvalable; }

  void CheckDeal();
  void EnableDeal(bool active);
  void StartDealTimer();
  void UpdateTimer();
  // "{0}d.  {1}" from a day on, else hh:mm:ss.
  static std::string GetTimer(std::int64_t remainingSeconds);

 private:
  void OnEnable() override;
  void OnDisable() override;

  engine::Subscription inventoryLoaded_;
};

}  // namespace tavro::game
