#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One candidate of the remove-player page: a player's display name and actor
// number; pressing the row starts a vote against that player.
class VoteListElement : public engine::Component {
 public:
  static constexpr const char* kTemplate = "VoteListElement";

  engine::Handle<engine::Text> name;
  engine::Handle<engine::Button> button;
  int voteSubject = 0;

  // Registers the row template on the device.
  static void RegisterTemplate(engine::Device& device);

 private:
  void Awake() override;

  engine::Subscription pressed_;
};

}  // namespace tavro::game
