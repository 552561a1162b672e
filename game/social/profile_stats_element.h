#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One row of the profile's played-time list: the mode's name and its time.
class ProfileStatsElement : public engine::Component {
 public:
  engine::Handle<engine::Text> key;
  engine::Handle<engine::Text> value;
  int time = 0;  // minutes played, the order of the list

  static ProfileStatsElement& Create(engine::Device& device, engine::GameObject& parent);
  void Init(const std::string& keyText, const std::string& valueText);
};

}  // namespace tavro::game
