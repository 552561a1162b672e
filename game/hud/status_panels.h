#pragma once

#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

class EndRoundPanelController;
class JoinTeamController;
class KillerViewController;
class StatusController;
class TextChatController;

// The status feed, kill pop-up, end-of-round panel, chat window and
// team-join panel of the device's current match scene; each reads as none
// outside a match scene.
struct StatusPanels {
  engine::Handle<StatusController> status;
  engine::Handle<KillerViewController> killerView;
  engine::Handle<EndRoundPanelController> endPanel;
  engine::Handle<TextChatController> textChat;
  engine::Handle<JoinTeamController> joinTeam;

  // The device's panels, created empty on first use.
  static StatusPanels& Of(engine::Device& device);
};

// Builds these panels into every match scene of the device.
void RegisterStatusPanels(engine::Device& device);

}  // namespace tavro::game
