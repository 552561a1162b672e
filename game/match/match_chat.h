#pragma once

#include <string>

namespace tavro::game {

class GameController;

// The in-match chat relay: signs the local player's lines by the mode's rules
// and sends them to everyone; shows received lines, the dead's only to the
// dead. The match controller owns it and carries its remote call.
class MatchChat {
 public:
  explicit MatchChat(GameController& controller) : controller_(&controller) {}

  // The local player sends a chat line (the chat window's send notification).
  void SendChat(const std::string& text);
  // A chat line arrived (PhotonOnSendChat).
  void Receive(const std::string& senderName, const std::string& text, const std::string& colour, int senderActor);

 private:
  GameController* controller_;
};

}  // namespace tavro::game
