#pragma once

#include <optional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The timer panel: a panel object and its text "timer".
struct TimerUI {
  engine::Handle<engine::GameObject> panel;
  engine::Handle<engine::Text> timer;
};

// The round countdown. The master starts it with PhotonStartTimer; every
// client counts down to the same moment of the server clock, so screens
// agree within the network delay and late joiners see the time that is left.
class TimerController : public engine::Component {
 public:
  // Raised whenever the countdown stops: it ran out, or Stop was called.
  engine::Event<> OnStopTimer;

  void SetTimerUI(TimerUI ui) { timerUI_ = std::move(ui); }
  [[nodiscard]] const tavro::game::TimerUI& TimerUI() const { return timerUI_; }
  [[nodiscard]] bool IsActive() const { return isActive_; }
  [[nodiscard]] float GetRoundTime() const { return time_; }
  [[nodiscard]] float FinishTimerPhoton() const { return finishTimerPhoton_; }

  // Counts down every frame of the match controller.
  void Init();
  void StartBeforeRoundTimer();
  void StarRoundTimer();
  void StartAfterRoundTimer();
  // Master only, seconds > 0: sends PhotonStartTimer to the target player, or
  // to all without one.
  void StartTimer(float seconds, std::optional<int> targetActor = std::nullopt);
  // Runs the countdown towards `end` (server time, seconds).
  void SyncTimer(float end);
  void Stop();
  void ActiveTimerPanel(bool active);

  // "mm:ss" of t seconds truncated to whole seconds (75.9 -> "01:15").
  static std::string FloatToTime(float t);

 private:
  void UpdateTimer();

  tavro::game::TimerUI timerUI_;
  bool isActive_ = false;
  float time_ = 0.0f;
  float finishTimerPhoton_ = 0.0f;
  engine::Subscription updateSubscription_;
};

}  // namespace tavro::game
