#pragma once

#include <functional>
#include <vector>

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The parts of a match scene that higher subsystems own (the HUD panels, the
// weapon HUD, impact marks, automatic shooting): each registers a builder
// with the device once, and every match scene runs the builders in order of
// registration after it made the controller's object and the HUD root, and
// before the match controller itself is added.
class MatchSceneParts {
 public:
  using Builder = std::function<void(engine::GameObject& controllerObject, engine::GameObject& hud)>;

  // The device's builders, created empty on first use.
  static MatchSceneParts& Of(engine::Device& device);

  void Add(Builder builder) { builders_.push_back(std::move(builder)); }
  void BuildAll(engine::GameObject& controllerObject, engine::GameObject& hud) const;

 private:
  std::vector<Builder> builders_;
};

// The same for the networked character template: each extender adds its
// components and child objects to every new character, after the match
// layer's own components.
class CharacterParts {
 public:
  using Extender = std::function<void(engine::GameObject& character)>;

  static CharacterParts& Of(engine::Device& device);

  void Add(Extender extender) { extenders_.push_back(std::move(extender)); }
  void ExtendAll(engine::GameObject& character) const;

 private:
  std::vector<Extender> extenders_;
};

}  // namespace tavro::game
