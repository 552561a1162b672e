#pragma once

#include <functional>
#include <map>
#include <memory>

#include "game/match/match_enums.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

class GameMode;
class GameSettings;

// The rule objects a device can play, by game type: each factory builds a
// fresh rule object over a mode's record for one match. A game type without
// a factory plays with the base GameMode, whose hooks do nothing.
class GameModeRegistry {
 public:
  using Factory = std::function<std::unique_ptr<GameMode>(std::shared_ptr<const GameSettings>)>;

  // The device's registry, created empty on first use.
  static GameModeRegistry& Of(engine::Device& device);

  // Replaces any factory registered for the type before.
  void Register(GameType type, Factory factory);
  [[nodiscard]] std::unique_ptr<GameMode> Make(std::shared_ptr<const GameSettings> settings) const;

  // Registers a rule class whose constructor takes the record.
  template <class Mode>
  void Register(GameType type) {
    Register(type, [](std::shared_ptr<const GameSettings> settings) -> std::unique_ptr<GameMode> {
      return std::make_unique<Mode>(std::move(settings));
    });
  }

 private:
  std::map<GameType, Factory> factories_;
};

}  // namespace tavro::game
