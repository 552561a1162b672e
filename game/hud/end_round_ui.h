#pragma once

#include "game/hud/ui_panel.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class PlayerEndRound;

// The end-of-round panel: the winner headline on its team's colour, one
// table per team, win or loss of the local player and the reward line.
class EndRoundUI : public engine::Component, public UIPanel {
 public:
  engine::Handle<engine::Image> winerBackground;
  engine::Handle<engine::GameObject> firstTeamHeader;
  engine::Handle<engine::Text> firstTeamHeaderLabel;
  engine::Handle<engine::GameObject> secondTeamHeader;
  engine::Handle<engine::Text> secondTeamHeaderLabel;
  engine::Handle<engine::Text> endRoundWiner;
  engine::Handle<engine::GameObject> endRoundListParent;
  engine::Handle<engine::Text> endRoundStatus;
  engine::Handle<engine::Text> endRoundReward;

  // Builds the panel with its widgets (registered by field name) under parent, hidden.
  static EndRoundUI& Create(engine::Device& device, engine::GameObject* parent);
  // One table row as endRoundListElement describes it, at the origin.
  static PlayerEndRound& CreateEndRoundListElement(engine::Device& device);
};

}  // namespace tavro::game
