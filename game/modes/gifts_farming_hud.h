#pragma once

#include <string>

#include "game/hud/hud_base.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The gifts-farming HUD: the lifetime count of adverts watched, the adverts
// left to the next special gift, the wait before the next advert and the
// button that shows one. Every widget is registered under its field name.
class GiftsFarmingHUD : public HUDBase {
 public:
  // Registers the HUD template under `name` (the gifts-farming record's "hud").
  static void RegisterTemplate(engine::Device& device, const std::string& name);

  [[nodiscard]] const engine::Handle<engine::Text>& ViewsCounter() const { return viewsCounter_; }
  [[nodiscard]] const engine::Handle<engine::Text>& UntilGift() const { return untilGift_; }
  [[nodiscard]] const engine::Handle<engine::Text>& TimerBeforeNextView() const { return timerBeforeNextView_; }
  [[nodiscard]] engine::Button* WatchAd() const { return watchAd_.Get(); }

 private:
  engine::Handle<engine::Text> viewsCounter_;
  engine::Handle<engine::Text> untilGift_;
  engine::Handle<engine::Text> timerBeforeNextView_;
  engine::Handle<engine::Button> watchAd_;
};

}  // namespace tavro::game
