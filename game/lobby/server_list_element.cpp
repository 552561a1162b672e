/*
 * Builds one row of the server list and reports presses on it. Create makes the widgets, stores
 * the room and its index, and calls Fill, which borrows the label and flag rules from ServersList
 * so that rows and the details panel show the same texts. A press sends only the index, which
 * ServersList uses to look up its own copy of the room.
 */
#include "game/lobby/server_list_element.h"

#include <string>

#include "game/lobby/photon_menu.h"
#include "game/lobby/servers_list.h"
#include "game/match/room_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

ServerListElement& ServerListElement::Create(engine::Device& device, engine::GameObject& parent, int index,
                                             const realtime::RoomInfo& room) {
  engine::GameObject& row = device.CreateObject("serverRow", &parent);
  auto& element = row.AddComponent<ServerListElement>();
  auto& widgets = engine::WidgetRegistry::On(row);
  element.button = row.AddComponent<engine::Button>();
  element.background = row.AddComponent<engine::Image>();
  element.roomName = widgets.Add<engine::Text>("roomName");
  element.mapName = widgets.Add<engine::Text>("mapName");
  element.playersCount = widgets.Add<engine::Text>("playersCount");
  element.gameSubMode = widgets.Add<engine::Text>("gameSubMode");
  element.gameDuration = widgets.Add<engine::Text>("gameDuration");
  element.language = widgets.Add<engine::Image>("language");
  element.locked = widgets.AddObject("locked");
  // Must be the room's position in ServersList::AllServers, since SelectServer there indexes with
  // it.
  element.roomId = index;
  element.thisRoom = room;
  element.pressed_ = element.button->onClick.Subscribe([&element] { element.SelectServer(); });
  // Comes last because Fill uses the widget handles and thisRoom set above.
  element.Fill();
  return element;
}

void ServerListElement::Fill() {
  using R = RoomPropertiesHandler;
  roomName->SetText(thisRoom.name);
  mapName->SetText(LobbyText(thisRoom, R::MAP_NAME));
  gameSubMode->SetText(LobbyText(thisRoom, R::GAME_SUB_MODE));
  gameDuration->SetText(ServersList::DurationText(device(), thisRoom));
  language->SetSprite(ServersList::LanguageFlag(device(), thisRoom));
  locked->SetActive(thisRoom.hasPassword);
  playersCount->SetText(ServersList::PlayersText(thisRoom));
}

// The payload is an int, matching the type ServersList subscribes with.
void ServerListElement::SelectServer() { device().messages().Send("SelectServer", roomId); }

}  // namespace tavro::game
