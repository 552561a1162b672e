/*
 * Shows the rooms of the chosen game mode and takes the player into one of them. SelectGame sets
 * the mode and UpdateList rebuilds the rows from the PhotonMenu cache, after which SelectServer
 * fills the details for one row. Connecting goes through ConnectToRoom, which either joins
 * directly or opens the password panel, whose confirm button leads to CheckServerPassword and the
 * same Join. AllServers, ServerList and the row indices must stay in step, and passwordRoom
 * remembers which locked room the typed password belongs to.
 */
#include "game/lobby/servers_list.h"

#include <algorithm>
#include <stdexcept>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "game/account/cool_extension.h"
#include "game/items/items_database.h"
#include "game/lobby/create_sever.h"
#include "game/lobby/launcher_palette.h"
#include "game/lobby/photon_menu.h"
#include "game/lobby/server_list_element.h"
#include "game/lobby/servers_list_ui.h"
#include "game/match/game_settings.h"
#include "game/match/main_settings.h"
#include "game/match/match_event_log.h"
#include "game/match/match_room.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

constexpr float kSpinSeconds = 1.0f;

}  // namespace

ServersList& ServersList::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("ServersList", parent);
  auto& list = root.AddComponent<ServersList>();
  ServersListUI& ui = ServersListUI::Create(device, root);
  list.ui = ui;
  // These subscriptions are made once and stay in buttons_, apart from the message subscriptions
  // that OnEnable and OnDisable add and drop.
  list.buttons_.push_back(ui.serverConnect->onClick.Subscribe([&list] { list.ConnectToServer(); }));
  list.buttons_.push_back(ui.serverPasswordConfirmButton->onClick.Subscribe([&list] { list.CheckServerPassword(); }));
  list.buttons_.push_back(ui.updateServerListButton->onClick.Subscribe([&list] { list.UpdateServerListButton(); }));
  return list;
}

void ServersList::OnEnable() {
  auto& messages = device().messages();
  subscriptions_.push_back(
      messages.Subscribe<const GameSettings*>("SelectGame", [this](const GameSettings* mode) { SelectGame(mode); }));
  subscriptions_.push_back(messages.Subscribe<int>("SelectServer", [this](int index) { SelectServer(index); }));
  subscriptions_.push_back(messages.Subscribe("UpdateServers", [this] { UpdateList(); }));
  if (auto* client = RealtimeOf(device())) realtimeNotices_ = client->AddCallbackTarget(*this);
}

void ServersList::OnDisable() {
  // OnEnable appends to this vector, so without the clear a second enabling would handle each
  // message twice.
  subscriptions_.clear();
  realtimeNotices_.Reset();
}

void ServersList::SelectGame(const GameSettings* mode) {
  currentGame.reset();
  if (mode != nullptr) {
    // The record is shared and outlives the scene; the list keeps its own reference to it.
    if (const MainSettings* settings = MainSettings::Of(device())) {
      for (const auto& candidate : settings->gameModes()) {
        // The message carries a raw pointer; comparing addresses finds the shared pointer that
        // owns the same record. If none matches, currentGame stays null and the list comes out
        // empty.
        if (candidate.get() == mode) currentGame = candidate;
      }
    }
  }
  if (ui) SetActive(ui->serverListPanel, true);
  UpdateList();
}

// Rebuilds everything from the cache: old rows and the selection go first, then matching rooms are
// copied, rows are made, and the panels are switched to the filled or empty look. The earlier
// selection is not restored; the first room is selected instead.
void ServersList::UpdateList() {
  for (const auto& row : ServerList) {
    if (row) device().Destroy(row->gameObject());
  }
  ServerList.clear();
  AllServers.clear();
  currentSelectedServer.reset();
  // The row it referred to has just been destroyed, so SelectServer must not find it as the
  // previous row.
  currentRoomListElement = nullptr;
  if (!ui) return;

  if (currentGame) {
    for (const auto& room : PhotonMenu::RoomListOf(device())) {
      // The room's mode text has to equal the mode's game name exactly; a room without that
      // property yields an empty text.
      if (LobbyText(room, RoomPropertiesHandler::GAME_MODE) != currentGame->GameName()) continue;
      if (CoolExtension::IsCool(room.name)) continue;
      AllServers.push_back(room);
    }
  }

  auto& widgets = engine::WidgetRegistry::On(gameObject());
  std::vector<engine::WidgetRef> rows;
  for (std::size_t i = 0; i < AllServers.size(); ++i) {
    // The same i is the position in AllServers, the position in ServerList and the index the row
    // sends when pressed.
    auto& row = ServerListElement::Create(device(), *ui->serverRoot, static_cast<int>(i), AllServers[i]);
    ServerList.emplace_back(row);
    rows.emplace_back(row.button.Get());
  }
  // Registered even with no rows, so the array does not keep entries for destroyed buttons.
  widgets.RegisterArray("ServerList", rows);

  // The password typed is for the room the panel was opened on, whichever row the rebuild selects.
  if (!passwordRoom.empty() && !Lists(passwordRoom)) {
    passwordRoom.clear();
    SetActive(ui->serverPasswordPanel, false);
  }
  const bool any = !AllServers.empty();
  SetActive(ui->serverListEmpty, !any);
  SetActive(ui->serverListInfoEmpty, !any);
  SetActive(ui->serverListInfo, any);
  SetActive(ui->serverListHeader, any);
  PaintCreateButton(any);
  if (any) {
    SelectServer(0);
  } else {
    ClearDetails();
  }
}

void ServersList::PaintCreateButton(bool anyRoom) {
  // With no room to join, the create button turns green to stand out; with rooms listed it is
  // white.
  const glm::vec4& colour = anyRoom ? LauncherPalette::whiteColor : LauncherPalette::greenColor;
  if (ui->createServerButtonImage) ui->createServerButtonImage->SetColor(colour);
  if (ui->createServerButtonText) ui->createServerButtonText->SetColor(colour);
}

void ServersList::SelectServer(int index) {
  // The index arrives by message, so one outside the current list is ignored and the selection
  // stays as it was.
  if (!ui || index < 0 || static_cast<std::size_t>(index) >= AllServers.size()) return;
  if (currentRoomListElement && currentRoomListElement->background) {
    currentRoomListElement->background->SetColor(LauncherPalette::deselectedMenuColor);
  }
  const realtime::RoomInfo& room = AllServers[static_cast<std::size_t>(index)];
  // Stored as a copy, so connecting later does not depend on AllServers.
  currentSelectedServer = room;
  currentRoomListElement = ServerList[static_cast<std::size_t>(index)];
  if (currentRoomListElement && currentRoomListElement->background) {
    currentRoomListElement->background->SetColor(LauncherPalette::selectedMenuColor);
  }
  mapName = LobbyText(room, RoomPropertiesHandler::MAP_NAME);
  engine::SetText(ui->serverName, room.name);
  engine::SetText(ui->serverMap, mapName);
  engine::SetText(ui->serverPlayers, PlayersText(room));
  engine::SetText(ui->serverPing, "0");
  engine::SetText(ui->serverMode, LobbyText(room, RoomPropertiesHandler::GAME_SUB_MODE));
  engine::SetText(ui->serverDuration, DurationText(device(), room));
  // GetMap is asked only when the mode has maps; otherwise the preview keeps its sprite.
  if (ui->serverMapPreview && currentGame && !currentGame->Maps().empty()) {
    ui->serverMapPreview->SetSprite(currentGame->MapsDatabase().GetMap(mapName).mapPreview);
  }
  if (ui->serverLanguage) ui->serverLanguage->SetSprite(LanguageFlag(device(), room));
}

// Used when no room is selected: the name line becomes a translated prompt and the other five
// texts become dashes.
void ServersList::ClearDetails() {
  engine::SetText(ui->serverName, TranslateKey(device(), "SelectServer"));
  for (const auto* text : {&ui->serverMap, &ui->serverPlayers, &ui->serverPing, &ui->serverMode, &ui->serverDuration}) {
    engine::SetText(*text, "-");
  }
}

void ServersList::UpdateServerListButton() {
  SpinRefreshIcon();
  if (ui) ClearDetails();
  // Works from the rooms already cached; if there are any, SelectServer(0) fills the cleared
  // details again.
  UpdateList();
}

void ServersList::SpinRefreshIcon() {
  if (!ui || !ui->refreshIcon) return;
  engine::Transform& icon = ui->refreshIcon->transform();
  // Each step turns from this starting rotation instead of adding to the last one. The easing is
  // linear over one second, so the icon is half round at 0.5 seconds and back where it began at
  // the end.
  const glm::quat start = icon.localRotation();
  engine::TweenOptions options;
  options.target = &ui->refreshIcon->gameObject();
  options.ease = engine::Ease::Linear;
  device().tweens().Float(
      0.0f, glm::two_pi<float>(), kSpinSeconds,
      [&icon, start](float angle) { icon.SetLocalRotation(start * glm::angleAxis(angle, glm::vec3(0, 0, 1))); },
      std::move(options));
}

void ServersList::ConnectToServer() {
  // An empty selection means the list has no rooms, so the connect button leads to creating one.
  if (!currentSelectedServer) {
    OpenCreateServerPanel();
    return;
  }
  // The connect button sits on the server list panel, so the panel that
  // ConnectToRoom shows for a locked room is already open here.
  const realtime::RoomInfo room = *currentSelectedServer;
  ConnectToRoom(room, "CONNECTION");
}

void ServersList::CheckServerPassword() {
  if (passwordRoom.empty() || !ui || !ui->serverPasswordInput) return;
  const std::string typed = ui->serverPasswordInput->text();
  // Nothing of the typed text stays behind on the screen once it is on its way.
  ui->serverPasswordInput->SetTextWithoutNotify("");
  // An empty entry shows the error here without asking the service.
  if (typed.empty()) {
    ShowPasswordPanel(true);
    return;
  }
  // passwordRoom is kept, so after a wrong password the player can type again for the same room.
  Join(passwordRoom, typed, "CONNECTION");
}

// An open room is joined at once and any password prompt is dropped. A locked one is only
// remembered here; the join follows when CheckServerPassword gets a text, and connectingText is
// not used on that path.
void ServersList::ConnectToRoom(const realtime::RoomInfo& room, const std::string& connectingText) {
  if (!room.hasPassword) {
    if (ui) SetActive(ui->serverPasswordPanel, false);
    passwordRoom.clear();
    Join(room.name, {}, connectingText);
    return;
  }
  passwordRoom = room.name;
  if (ui) SetActive(ui->serverListPanel, true);
  ShowPasswordPanel(false);
}

void ServersList::Join(const std::string& roomName, const std::string& password, const std::string& connectingText) {
  device().messages().Send("ShowConnection", connectingText);
  // Without a MatchRooms on the device, only the connection message is sent.
  if (auto* rooms = device().Find<MatchRooms>()) rooms->JoinRoom(roomName, password);
}

bool ServersList::Lists(const std::string& roomName) const {
  // The lobby's whole list: a friend's room may be of another mode than the one shown.
  const auto& rooms = PhotonMenu::RoomListOf(device());
  return std::any_of(rooms.begin(), rooms.end(), [&](const realtime::RoomInfo& room) { return room.name == roomName; });
}

void ServersList::ShowPasswordPanel(bool withError) {
  if (!ui) return;
  SetActive(ui->serverPasswordPanel, true);
  SetActive(ui->serverPasswordError, withError);
  if (ui->serverPasswordInput) ui->serverPasswordInput->SetTextWithoutNotify("");
  if (withError) LogMatchEvent("password_error");
}

// Only a wrong password is handled here, by reopening the panel with its error; other codes pass
// without effect on the list.
void ServersList::OnJoinRoomFailed(realtime::ErrorCode code, const std::string& /*message*/) {
  if (code == realtime::ErrorCode::WrongPassword) ShowPasswordPanel(true);
}

void ServersList::OpenCreateServerPanel() {
  if (auto* creation = CreateSever::Of(device())) creation->OpenCreateServerPanel();
}

// Looks through the current device's rooms and returns the game mode of the first with this name,
// or "None" if there is none. A room that lacks the property gives an empty text instead.
std::string ServersList::GetTagBuyServerName(const std::string& roomName) {
  for (const auto& room : PhotonMenu::RoomList()) {
    if (room.name == roomName) return LobbyText(room, RoomPropertiesHandler::GAME_MODE);
  }
  return "None";
}

// The three words are translation keys, not display texts; DurationText translates them. Other
// values, including the -1 that RoundDurationOf returns for a missing property, give a dash.
std::string ServersList::GetRoundDuration(int index) {
  switch (index) {
    case 0: return "Fast";
    case 1: return "Normal";
    case 2: return "Long";
    default: return "-";
  }
}

int ServersList::RoundDurationOf(const realtime::RoomInfo& room) {
  return protocol::GetProperty<std::int32_t>(room.properties, RoomPropertiesHandler::ROUND_DURATION).value_or(-1);
}

std::string ServersList::LanguageFlag(const engine::Device& device, const realtime::RoomInfo& room) {
  const auto* items = device.Find<ItemsDatabase>();
  // This check also guarantees that the fallback flags[0] below exists.
  if (items == nullptr || items->Catalogue().localization.flags.empty()) return {};
  const auto& flags = items->Catalogue().localization.flags;
  const auto index = protocol::GetProperty<std::int32_t>(room.properties, RoomPropertiesHandler::LANGUAGE).value_or(0);
  // With three flags, index 2 picks the last one, while 5 or -1 falls back to the first, as does a
  // room without a language.
  const bool known = index >= 0 && static_cast<std::size_t>(index) < flags.size();
  return flags[known ? static_cast<std::size_t>(index) : 0].sprite;
}

std::string ServersList::DurationText(const engine::Device& device, const realtime::RoomInfo& room) {
  const std::string label = GetRoundDuration(RoundDurationOf(room));
  // The dash is a placeholder and not a key, so it skips translation.
  return label == "-" ? label : TranslateKey(device, label);
}

std::string ServersList::PlayersText(const realtime::RoomInfo& room) {
  return std::to_string(room.playerCount) + "/" + std::to_string(room.maxPlayers);
}

}  // namespace tavro::game
