/*
 * Each time the page is enabled, the room's players are sorted by team into lists of actor
 * numbers, which are then laid out from top to bottom. Two counters, restarted by every draw,
 * drive the layout: one gives vertical slots to headers and rows alike, the other picks the next
 * reusable row.
 */
#include "game/hud/ui_player_list.h"

#include <fmt/format.h>

#include "game/hud/ui_player_list_element.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

void UIPlayerList::OnEnable() { Draw(); }

void UIPlayerList::Draw() {
  element = 0;
  index = 0;
  const realtime::RealtimeClient* client = RealtimeOf(device());
  const realtime::Room* room = client != nullptr ? client->CurrentRoom() : nullptr;
  if (room == nullptr) return;
  if (roomName) roomName->SetText(room->name);
  if (round) round->SetText(std::to_string(RoomPropertiesHandler::Round()));
  if (players) players->SetText(fmt::format("{0} / {1}", room->PlayerCount(), room->maxPlayers));
  // A shorter list than last time must not leave old rows visible, so all go off before the needed
  // ones come back on.
  for (const auto& row : elements) {
    if (row) row->gameObject().SetActive(false);
  }

  firstTeam.clear();
  secondTeam.clear();
  spectators.clear();
  for (const realtime::Player* player : client->PlayerList()) {
    switch (PlayerPropertiesExtensions::Team(*player)) {
      case 0: spectators.push_back(player->actorNumber); break;
      case 1: firstTeam.push_back(player->actorNumber); break;
      case 2: secondTeam.push_back(player->actorNumber); break;
      default: break;
    }
  }

  const auto group = [&](int team, const std::vector<int>& actors) {
    if (const auto& header = teamHeaders[static_cast<std::size_t>(team)]) PlaceAtNextSlot(*header);
    for (const int actor : actors) {
      const realtime::Player* player = client->GetPlayer(actor);
      // Once the row objects run out, further players are left out and take no slot.
      if (player == nullptr || index >= static_cast<int>(elements.size())) continue;
      const auto& row = elements[static_cast<std::size_t>(index++)];
      if (!row) continue;
      // The row goes on before it is filled, because SetPlayerData schedules a refresh only for a
      // row active in the hierarchy.
      row->gameObject().SetActive(true);
      PlaceAtNextSlot(row->gameObject());
      row->SetPlayerData(*player);
    }
  };
  group(1, firstTeam);
  group(2, secondTeam);
  group(0, spectators);
}

void UIPlayerList::PlaceAtNextSlot(engine::GameObject& object) {
  // With the default height of 60, a header and two players land at 0, -60 and -120, and the next
  // header at -180.
  object.transform().SetLocalPosition(glm::vec3(0.0f, -elementHeight * static_cast<float>(element++), 0.0f));
}

}  // namespace tavro::game
