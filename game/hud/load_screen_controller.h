#pragma once

#include "game/hud/initialization_ui.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace tavro::game {

// The initialization screen at the start of a match scene and the quit
// fader before the launcher is loaded again.
class LoadScreenController : public engine::Component {
 public:
  static constexpr const char* kInitializationRoutine = "Initialization";

  InitializationUI initializationUI;

  // Shows the map for the first 0.1 + 2.4 + 0.5 s of the scene, then fades away.
  void OpenInitializationScreen();
  // Fades the screen to black over 0.15 s.
  void OpenQuitFader();

 private:
  engine::Routine Initialization();
  // Ends the start-up sequence and every fade of the screen.
  void StopScreen();
};

}  // namespace tavro::game
