/*
 * Runs a local countdown from a shared end time. The round timers read their length from the game
 * mode and pass through StartTimer, which sends it out as the master; SyncTimer then sets the
 * countdown going, and the match controller's update event drives it until Stop. Init must have
 * run while a controller existed, or the time never advances.
 */
#include "game/match/timer_controller.h"

#include <fmt/format.h>

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/network_view.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

void TimerController::Init() {
  if (auto* controller = GameController::Instance()) {
    updateSubscription_ = controller->OnUpdate.Subscribe([this] { UpdateTimer(); });
  }
}

void TimerController::StartBeforeRoundTimer() {
  if (auto* controller = GameController::Instance(); controller != nullptr && controller->GameMode() != nullptr) {
    StartTimer(static_cast<float>(controller->GameMode()->Settings().TimeBeforeRound()));
  }
}

void TimerController::StarRoundTimer() {
  if (auto* controller = GameController::Instance(); controller != nullptr && controller->GameMode() != nullptr) {
    StartTimer(static_cast<float>(controller->GameMode()->Settings().RoundTime()));
  }
}

void TimerController::StartAfterRoundTimer() {
  if (auto* controller = GameController::Instance(); controller != nullptr && controller->GameMode() != nullptr) {
    StartTimer(static_cast<float>(controller->GameMode()->Settings().TimeAfterRound()));
  }
}

// Only sends the message and leaves this component's own state alone. A length of zero or less is
// dropped, so a mode with such a setting starts no countdown for that phase.
void TimerController::StartTimer(float seconds, std::optional<int> targetActor) {
  const auto* client = RealtimeOf(device());
  auto* controller = GameController::Instance();
  if (seconds <= 0.0f || client == nullptr || !client->InRoom() || !client->IsMasterClient() || controller == nullptr) {
    return;
  }
  if (targetActor) {
    controller->View().RpcTo("PhotonStartTimer", *targetActor, {seconds});
  } else {
    controller->View().Rpc("PhotonStartTimer", realtime::RpcTarget::All, {seconds});
  }
}

// Turns the end into time left by the server clock: an end of 130 at server time 100 leaves 30
// seconds. Without a client, now counts as 0 and the whole end value becomes the time left.
void TimerController::SyncTimer(float end) {
  ActiveTimerPanel(true);
  const auto* client = RealtimeOf(device());
  const float now = client != nullptr ? static_cast<float>(client->ServerTime()) : 0.0f;
  finishTimerPhoton_ = end;
  time_ = end - now;
  isActive_ = true;
}

// Raises the event last, so subscribers already see an inactive timer at zero. The panel stays as
// it was; only its text is cleared.
void TimerController::Stop() {
  isActive_ = false;
  time_ = 0.0f;
  if (auto* text = timerUI_.timer.Get()) text->SetText("");
  OnStopTimer.Raise();
}

void TimerController::ActiveTimerPanel(bool active) {
  if (auto* panel = timerUI_.panel.Get()) panel->SetActive(active);
}

std::string TimerController::FloatToTime(float t) {
  // The cast drops the fraction towards zero, so -0.3 still reads "00:00". Minutes are not split
  // into hours: 3600 gives "60:00".
  const int seconds = static_cast<int>(t);
  return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

void TimerController::UpdateTimer() {
  // A stopped countdown stays silent: only a running one can run out.
  if (!isActive_) return;
  time_ -= device().clock().deltaTime();
  if (auto* text = timerUI_.timer.Get()) text->SetText(FloatToTime(time_));
  // An end that had already passed when it was synced is caught here too, on the next update.
  if (time_ <= 0.0f) Stop();
}

}  // namespace tavro::game
