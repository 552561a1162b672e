#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/match/match_enums.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class MapSceneDescriptor;
}  // namespace tavro::engine

namespace tavro::game {

class BotMind;
class BotStrategy;
class NavGrid;
class Navigator;

// A computer player on one device that plays as a person does: it sees what
// the device shows, walks grid paths with the joystick, turns its view with
// the look axes, holds fire while on target and taps the HUD's buttons. It
// decides about ten times a second and moves smoothly every frame; the role
// behaviour follows the room's mode and the role its character shows. Every
// random choice comes from its own generator, seeded by `seed`.
class Bot {
 public:
  Bot(engine::Device& device, float skill /*0..1*/, std::uint32_t seed);
  ~Bot();
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // One decision, with the device current, before the device's step.
  void Update(float dt);

  // The walking grid of the current match scene; null before one is built.
  [[nodiscard]] const NavGrid* Grid() const { return grid_.get(); }
  // The bot's legs, for orders from outside its role (a scripted walk).
  [[nodiscard]] Navigator& Legs();
  // Whether the role behaviour decides; off, the bot only walks where its
  // legs are sent, looking ahead along the way.
  void SetRoaming(bool roaming) { roaming_ = roaming; }

  static constexpr float kThinkSeconds = 0.1f;

 private:
  void FindScene();
  void Think();
  void Drive(float dt);
  void Rest();

  engine::Device* device_;
  std::unique_ptr<BotMind> mind_;
  std::unique_ptr<NavGrid> grid_;
  engine::Handle<engine::MapSceneDescriptor> scene_;
  std::unique_ptr<BotStrategy> strategy_;
  std::optional<GameType> strategyMode_;
  std::string strategyRole_;
  int strategyTeam_ = -1;
  bool wasAlive_ = false;
  bool roaming_ = true;
  float untilThink_ = 0.0f;
};

}  // namespace tavro::game
