#pragma once

#include <optional>
#include <string>

#include "platform/backend/records.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One referred player in the referrals list: place, name, the day the account
// was made and the avatar. Tapping it opens that player's profile.
class ReferralsListElement : public engine::Component {
 public:
  engine::Handle<engine::Text> number;
  engine::Handle<engine::Text> name;
  engine::Handle<engine::Text> date;
  engine::Handle<engine::Image> icon;
  engine::Handle<engine::Button> button;
  std::string id;

  static ReferralsListElement& Create(engine::Device& device, engine::GameObject& parent);

  // Fills the row for the player at 1-based `position`.
  void Setup(const backend::PublicPlayer& player, int position);
  void OpenProfile();

  // "Friday, December 25, 2026"; empty without a date.
  static std::string LongDate(const std::optional<backend::Timestamp>& time, int localOffsetSeconds);

 private:
  engine::Subscription pressed_;
};

}  // namespace tavro::game
