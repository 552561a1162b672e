#include "game/hud/ui_player_list_element.h"

#include "game/match/player_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/realtime/room_state.h"

namespace tavro::game {

void UIPlayerListElement::SetPlayer(const realtime::Player& player) {
  mPlayer = player.actorNumber;
  if (playerName) playerName->SetText(PlayerPropertiesExtensions::DisplayName(player).value_or(player.nickName));
}

void UIPlayerListElement::RegisterTemplate(engine::Device& device) {
  device.templates().Register(kTemplate, [](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& row = dev.CreateObject(kTemplate);
    auto& element = row.AddComponent<UIPlayerListElement>();
    auto& name = dev.CreateObject("playerName", &row).AddComponent<engine::Text>();
    element.playerName = &name;
    engine::WidgetRegistry::On(row).Register("playerName", name);
    return row;
  });
}

}  // namespace tavro::game
