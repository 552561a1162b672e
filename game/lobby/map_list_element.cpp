/*
 * Builds a clickable map row and turns its click into a message. Create copies the map into the
 * row and subscribes the button to SelectMap, which sends a pointer to that copy when the row is
 * available.
 */
#include "game/lobby/map_list_element.h"

#include "game/items/items_database.h"
#include "game/lobby/launcher_palette.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {

MapListElement& MapListElement::Create(engine::Device& device, engine::GameObject& parent, const Map& map,
                                       bool available) {
  engine::GameObject& row = device.CreateObject(map.mapName, &parent);
  auto& element = row.AddComponent<MapListElement>();
  element.parent = row;
  element.available = available;
  element.currentMap_ = map;
  element.background = row.AddComponent<engine::Image>();
  element.background->SetColor(LauncherPalette::deselectedMenuColor);
  auto& button = row.AddComponent<engine::Button>();
  element.click_ = button.onClick.Subscribe([&element] { element.SelectMap(); });

  auto& name = device.CreateObject("mapName", &row).AddComponent<engine::Text>();
  name.SetText(map.mapName);
  auto& type = device.CreateObject("mapType", &row).AddComponent<engine::Text>();
  element.mapName = name;
  element.mapType = type;
  if (available) {
    type.SetText(map.Type());
  } else {
    // GetTranslate takes no device, so the scope makes this one current for the lookup.
    engine::Device::Scope scope(device);
    type.SetText(Localization::GetTranslate("SOON"));
    name.SetColor(LauncherPalette::deselectedCategoryColor);
    type.SetColor(LauncherPalette::deselectedCategoryColor);
  }
  return element;
}

void MapListElement::SelectMap() {
  // Unavailable rows have a subscribed button too, so this check is what keeps their clicks
  // silent.
  if (!available) return;
  // Typed as const Map* because the plain address would be a Map* here; it points into this row
  // and dies with it.
  const Map* map = &currentMap_;
  device().messages().Send("SelectMap", map);
}

}  // namespace tavro::game
