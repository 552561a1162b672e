#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/match/mode_content.h"
#include "game/modes/game_mode.h"

namespace tavro::engine {
class Device;
class MapCatalogue;
}  // namespace tavro::engine

namespace tavro::game {

// The top-level match settings of one device: the networked player template,
// one rule object per playable mode and the layer mask of shots. The rule
// objects keep per-match state, so each device has its own.
class MainSettings {
 public:
  // Builds the rule objects of content's playable modes; maps resolves the
  // modes' map names (null: the modes list no maps).
  MainSettings(const MatchContent& content, const engine::MapCatalogue* maps);

  const std::string& player() const { return player_; }
  const std::vector<std::unique_ptr<GameMode>>& gameModes() const { return gameModes_; }
  std::uint32_t bulletsLayer() const { return bulletsLayer_; }

  // The rule object for a "GameMode" room value: the last playable mode
  // whose GameType name equals it; null when none does.
  GameMode* FindGameMode(std::string_view gameModeName) const;

  // The device's settings, or null before InstallMainSettings.
  static MainSettings* Of(engine::Device& device);

 private:
  std::string player_;
  std::vector<std::unique_ptr<GameMode>> gameModes_;
  std::uint32_t bulletsLayer_ = 0;
};

// Gives the device its MainSettings (replacing earlier ones).
MainSettings& InstallMainSettings(engine::Device& device, const MatchContent& content,
                                  const engine::MapCatalogue* maps);

}  // namespace tavro::game
