#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

class StatusUI;

// Everything the match says in words on the status panel: the feed (lines
// live 5 s, newest on top, hidden lines reused), the main status, the fader
// with its caption, and the lines the match and the modes send: connections,
// kills, coloured lines and the waiting-for-players count. Lines meant for
// everyone travel as the match controller's PhotonOnSendUIStatus.
class StatusController : public engine::Component {
 public:
  static constexpr float kLineSeconds = 5.0f;
  static constexpr float kWaitPlayersRepeatSeconds = 7.0f;

  engine::Handle<StatusUI> statusUI;
  float fadeDuration = 0.3f;
  // Lines on screen, oldest first in arrival order.
  std::vector<engine::Handle<engine::GameObject>> statusLabels;
  std::vector<engine::Handle<engine::GameObject>> statusPool;

  // Local: shown on this device only; otherwise sent to everyone.
  void OnSendUIStatus(const std::string& text, bool local);
  void OnSendUIMainStatus(const std::string& text);
  void OnNewStatusLine(const std::string& text);
  void ShowMainStatus(const std::string& text, float duration);
  void SendConnectionStatus(const std::string& name, bool connected);
  // The kill line in the mode's kill-message style, to everyone.
  void SendKillStatus(const std::string& killer, const std::string& dead, const std::string& weapon,
                      const std::string& support);
  // The kill line with both names in their colours; the weapon is not shown.
  void SendKillStatus(const std::string& killer, const glm::vec4& killerColor, const std::string& dead,
                      const glm::vec4& deadColor, const std::string& weapon, bool local);
  void SendColoredStatus(const std::string& text, const glm::vec4& color, bool bold, bool local);
  // Shows the number of players still needed, again every 7 s while the
  // round waits for players; a new start ends the repetition before it.
  void StartWaitPlayersStatus();
  void FadeScreen(bool active, const std::string& status);
  void SetMidleStatusText(const std::string& status);
  void SetMidleSubStatus(const std::string& text);

 private:
  [[nodiscard]] std::string Translate(std::string_view key) const;
  engine::GameObject* TakeLine();
  void RetireLine(const engine::Handle<engine::GameObject>& line);
  void ShowWaitPlayersLine(int generation);

  int waitGeneration_ = 0;
  // Each main status text is hidden only by its own timer, so a text shown
  // just after another keeps its full duration.
  int mainStatusGeneration_ = 0;
};

}  // namespace tavro::game
