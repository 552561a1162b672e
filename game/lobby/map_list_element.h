#pragma once

#include "game/match/maps_database.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// One row of the server creation panel's map list: the map's name and type
// on a background. A pressed available row sends "SelectMap" with its map; a
// coming-soon row shows "SOON" in the deselected category colour and selects
// nothing.
class MapListElement : public engine::Component {
 public:
  // Builds a row under `parent`: a button with the texts mapName and mapType.
  static MapListElement& Create(engine::Device& device, engine::GameObject& parent, const Map& map, bool available);

  engine::Handle<engine::Text> mapName;
  engine::Handle<engine::Text> mapType;
  engine::Handle<engine::Image> background;
  engine::Handle<engine::GameObject> parent;
  bool available = false;

  [[nodiscard]] const Map& GetMap() const { return currentMap_; }
  void SelectMap();

 private:
  Map currentMap_;
  engine::Subscription click_;
};

}  // namespace tavro::game
