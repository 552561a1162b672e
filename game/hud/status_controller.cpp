/*
 * Puts the match's messages on the status panel and sends those meant for everyone through the
 * game controller's network view. The various kill, connection, colour and waiting lines are
 * composed by StatusLines and pass through OnSendUIStatus, which either shows them here or sends
 * them out. A feed line is taken from statusPool or built, listed in statusLabels while shown, and
 * returned to the pool by its timer. Main status and waiting line number their timers, so an
 * outdated one does nothing when it fires.
 */
#include "game/hud/status_controller.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/hud/status_lines.h"
#include "game/hud/status_ui.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_event_log.h"
#include "game/match/network_view.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_tweens.h"

namespace tavro::game {

std::string StatusController::Translate(std::string_view key) const { return TranslateKey(device(), key); }

void StatusController::OnSendUIStatus(const std::string& text, bool local) {
  if (local) {
    OnNewStatusLine(text);
    return;
  }
  // The controller's view carries the call, so with no game controller the line is dropped.
  if (auto* controller = GameController::Instance()) {
    controller->View().Rpc("PhotonOnSendUIStatus", realtime::RpcTarget::All, {text});
  }
}

void StatusController::OnSendUIMainStatus(const std::string& text) {
  if (auto* controller = GameController::Instance()) {
    controller->View().Rpc("PhotonOnSendUIMainStatus", realtime::RpcTarget::All, {text});
  }
}

// Gives an active line, reusing the one hidden longest before building another. Handles of lines
// destroyed while pooled are discarded on the way. Returns null when the pool has nothing usable
// and there is no panel to hold a new line.
engine::GameObject* StatusController::TakeLine() {
  while (!statusPool.empty()) {
    engine::Handle<engine::GameObject> pooled = statusPool.front();
    statusPool.erase(statusPool.begin());
    if (pooled) {
      pooled->SetActive(true);
      return pooled.Get();
    }
  }
  if (!statusUI || !statusUI->statusParent) return nullptr;
  engine::GameObject& line = StatusUI::CreateStatusElement(device());
  line.SetActive(true);
  line.SetParent(statusUI->statusParent.Get(), false);
  line.transform().SetLocalScale(glm::vec3(1.0f));
  return &line;
}

void StatusController::OnNewStatusLine(const std::string& text) {
  engine::GameObject* line = TakeLine();
  if (line == nullptr) return;
  // The line may be destroyed before its time is up, so the timer keeps a handle and not the
  // pointer.
  engine::Handle<engine::GameObject> handle(line);
  statusLabels.push_back(handle);
  // A reused line still has its old place among its siblings, so it is moved to the front at each
  // showing.
  line->SetAsFirstSibling();
  line->SetName("Status_" + fmt::format("{}", static_cast<float>(device().clock().time())));
  if (auto* label = line->GetComponentInChildren<engine::Text>(true)) label->SetText(text);
  LogMatchEvent("status", {{"text", text}});
  engine::Handle<StatusController> self(this);
  device().Delay(kLineSeconds, [self, handle] {
    if (self) self->RetireLine(handle);
  });
}

// A line leaves the pool when it is taken and each showing starts one timer, so it comes back here
// once per showing.
void StatusController::RetireLine(const engine::Handle<engine::GameObject>& line) {
  if (!line) return;
  line->SetActive(false);
  std::erase(statusLabels, line);
  statusPool.push_back(line);
}

void StatusController::ShowMainStatus(const std::string& text, float duration) {
  if (!statusUI || !statusUI->mainStatus) return;
  engine::Text& mainStatus = *statusUI->mainStatus;
  mainStatus.SetText(text);
  mainStatus.gameObject().SetActive(true);
  LogMatchEvent("main_status", {{"text", text}});
  // If text A takes number 1 for 5 s and text B takes number 2 two seconds later, A's timer finds
  // 2 and leaves B on screen.
  const int generation = ++mainStatusGeneration_;
  engine::Handle<StatusController> self(this);
  device().Delay(duration, [self, generation] {
    if (!self || generation != self->mainStatusGeneration_ || !self->statusUI) return;
    if (auto* status = self->statusUI->mainStatus.Get()) status->gameObject().SetActive(false);
  });
}

void StatusController::SendConnectionStatus(const std::string& name, bool connected) {
  OnSendUIStatus(StatusLines::Connection([this](std::string_view key) { return Translate(key); }, name, connected),
                 true);
}

void StatusController::SendKillStatus(const std::string& killer, const std::string& dead, const std::string& weapon,
                                      const std::string& support) {
  // The style of the line belongs to the game mode, so without a controller or a mode nothing is
  // sent. A style that shows no kills yields no text and ends here too.
  const auto* controller = GameController::Instance();
  if (controller == nullptr || controller->GameMode() == nullptr) return;
  const auto line =
      StatusLines::StandardKill(controller->GameMode()->Settings().KillMessageType(), killer, dead, weapon, support);
  if (line) OnSendUIStatus(*line, false);
}

void StatusController::SendKillStatus(const std::string& killer, const glm::vec4& killerColor, const std::string& dead,
                                      const glm::vec4& deadColor, const std::string& /*weapon*/, bool local) {
  // The words are translated before sending, so the text that travels is already in this device's
  // language.
  OnSendUIStatus(StatusLines::ColoredKill([this](std::string_view key) { return Translate(key); }, killer, killerColor,
                                          dead, deadColor),
                 local);
}

void StatusController::SendColoredStatus(const std::string& text, const glm::vec4& color, bool bold, bool local) {
  OnSendUIStatus(StatusLines::Colored(text, color, bold), local);
}

void StatusController::StartWaitPlayersStatus() { ShowWaitPlayersLine(++waitGeneration_); }

// One turn of the repetition: it sends the count, then schedules the next turn with the same
// number. The chain ends when a newer start has raised waitGeneration_, the controller is gone, no
// more players are needed, or the round has left WaitPlayer when the delay runs out. The round
// state is not looked at before the first line.
void StatusController::ShowWaitPlayersLine(int generation) {
  const GameController* controller = GameController::Instance();
  if (generation != waitGeneration_ || controller == nullptr) return;
  const int needed = controller->PlayersToStart();
  if (needed <= 0) return;
  OnSendUIStatus(StatusLines::WaitingForPlayers([this](std::string_view key) { return Translate(key); }, needed),
                 false);
  engine::Handle<StatusController> self(this);
  device().Delay(kWaitPlayersRepeatSeconds, [self, generation] {
    const GameController* now = GameController::Instance();
    if (self && now != nullptr && now->RoundState() == RoundState::WaitPlayer) self->ShowWaitPlayersLine(generation);
  });
}

void StatusController::FadeScreen(bool active, const std::string& status) {
  LogMatchEvent("fade", {{"active", active}, {"status", status}});
  if (statusUI && statusUI->fader) {
    engine::Image& fader = *statusUI->fader;
    engine::GameObject& faderObject = fader.gameObject();
    // A fade still running would otherwise finish over this one (an old
    // fade-in switching the fader off under a new fade-out).
    device().tweens().Kill(faderObject);
    if (active) {
      // The object must be active before its fade starts, because the last fade-out left it
      // switched off.
      faderObject.SetActive(true);
      engine::FadeAlpha(fader, 1.0f, fadeDuration);
    } else {
      // The fader is switched off only when the fade has finished; doing it at once would cut the
      // fade short.
      engine::Handle<engine::GameObject> faderHandle(faderObject);
      engine::FadeAlpha(fader, 0.0f, fadeDuration, {.onComplete = [faderHandle] {
                          if (faderHandle) faderHandle->SetActive(false);
                        }});
    }
  }
  // The caption is set even when there is no fader, and an empty status hides it.
  SetMidleStatusText(status);
}

void StatusController::SetMidleStatusText(const std::string& status) {
  if (!statusUI || !statusUI->midleStatus) return;
  engine::Text& midle = *statusUI->midleStatus;
  // An empty text hides the caption object and leaves its old words in place, unseen.
  midle.gameObject().SetActive(!status.empty());
  if (!status.empty()) midle.SetText(status);
}

// Unlike the caption above, the object is not switched on or off here, so an empty text simply
// blanks it.
void StatusController::SetMidleSubStatus(const std::string& text) {
  if (statusUI && statusUI->midleSubStatus) statusUI->midleSubStatus->SetText(text);
}

}  // namespace tavro::game
