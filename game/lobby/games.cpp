/*
 * Keeps the mode list's counts current and remembers the chosen mode. The repeating timer, the
 * refresh button and the "UpdateServers" message all lead to UpdatePlayersCount, which sorts the
 * lobby's rooms into the rows' counters and redraws them. A pressed row comes back as
 * "SelectGame", which stores the mode and hides the panel until OpenGames shows it again.
 */
#include "game/lobby/games.h"

#include <string>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "game/account/backend.h"
#include "game/lobby/ads_manager.h"
#include "game/lobby/game_list_element.h"
#include "game/lobby/photon_menu.h"
#include "game/match/game_settings.h"
#include "game/match/main_settings.h"
#include "game/match/realtime_access.h"
#include "game/match/room_properties.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

constexpr const char* kStarterPack = "starter_pack";

}  // namespace

Games& Games::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Games", parent);
  auto& games = root.AddComponent<Games>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("gamesListPanel");
  games.gamesListPanel = panel;
  games.playersCountTotal = widgets.Add<engine::Text>("playersCountTotal", &panel);
  games.serversCountTotal = widgets.Add<engine::Text>("serversCountTotal", &panel);
  games.updateServer = widgets.Add<engine::Button>("updateServer", &panel);
  games.refreshIcon =
      device.CreateObject("refreshIcon", &games.updateServer->gameObject()).AddComponent<engine::Image>();
  games.gamesListRoot = device.CreateObject("gamesListRoot", &panel);
  auto& advert = widgets.Add<engine::Button>("checkAddButton");
  games.buttons_.push_back(advert.onClick.Subscribe([&games] { games.CheckAdd(); }));
  // Added without the panel as parent, so hiding the panel does not hide the button that brings it
  // back.
  auto& back = widgets.Add<engine::Button>("openGamesButton");
  games.buttons_.push_back(back.onClick.Subscribe([&games] { games.OpenGames(); }));
  games.BuildRows();
  return games;
}

// Runs from Create and again from Start, so rows still appear if the main settings arrive between
// the two. Once there are rows, a further call does nothing.
void Games::BuildRows() {
  if (!gamesList.empty() || !gamesListRoot) return;
  const MainSettings* settings = MainSettings::Of(device());
  if (settings == nullptr) return;
  auto& widgets = engine::WidgetRegistry::On(gameObject());
  for (std::size_t i = 0; i < settings->gameModes().size(); ++i) {
    auto& row = GameListElement::Create(device(), *gamesListRoot, settings->gameModes()[i]);
    gamesList.emplace_back(row);
    widgets.Register("gamesList", i, row.button);
  }
}

void Games::OnEnable() {
  auto& messages = device().messages();
  subscriptions_.push_back(messages.Subscribe("UpdateServers", [this] { UpdatePlayersCount(); }));
  subscriptions_.push_back(
      messages.Subscribe<const GameSettings*>("SelectGame", [this](const GameSettings* mode) { SelectGame(mode); }));
}

void Games::OnDisable() { subscriptions_.clear(); }

void Games::Start() {
  BuildRows();
  if (updateServer) refreshPressed_ = updateServer->onClick.Subscribe([this] { UpdateGames(); });
  InvokeRepeating([this] { UpdatePlayersCount(); }, kFirstRecountSeconds, kRecountSeconds);
}

void Games::UpdateGames() {
  if (refreshIcon) {
    engine::Transform& icon = refreshIcon->transform();
    const glm::quat start = icon.localRotation();
    engine::TweenOptions options;
    options.target = &refreshIcon->gameObject();
    options.ease = engine::Ease::Linear;
    // Each step turns from the captured start rotation, not from the current one, so the angles do
    // not add up: halfway the icon is turned by pi, and at two pi it faces as it did at the start.
    device().tweens().Float(
        0.0f, glm::two_pi<float>(), kSpinSeconds,
        [&icon, start](float angle) { icon.SetLocalRotation(start * glm::angleAxis(angle, glm::vec3(0, 0, 1))); },
        std::move(options));
  }
  UpdatePlayersCount();
}

// The totals are not sums of the rows. With three rooms, two of one mode holding 4 and 6 players
// and one naming no mode, the server total is 3 while that mode's row shows 2 servers and 10
// players. The player total comes from the realtime client and keeps its old text when there is
// none.
void Games::UpdatePlayersCount() {
  const auto& rooms = PhotonMenu::RoomListOf(device());
  if (auto* client = RealtimeOf(device()); client != nullptr && playersCountTotal) {
    playersCountTotal->SetText(std::to_string(client->CountOfPlayers()));
  }
  if (serversCountTotal) serversCountTotal->SetText(std::to_string(rooms.size()));
  for (const auto& row : gamesList) {
    if (!row) continue;
    // The loop below adds to these counters, so without the reset a second recount would double
    // them. It also clears modes whose rooms are gone.
    row->players = 0;
    row->servers = 0;
  }
  for (const auto& room : rooms) {
    const auto mode = protocol::GetProperty<std::string>(room.properties, RoomPropertiesHandler::GAME_MODE);
    if (!mode) continue;
    for (const auto& row : gamesList) {
      if (!row || !row->game || row->game->GameName() != *mode) continue;
      row->servers += 1;
      row->players += room.playerCount;
      break;
    }
  }
  for (const auto& row : gamesList) {
    if (row) row->Draw();
  }
}

// Matches the pointer against the rows to take shared ownership of the mode. A pointer that no row
// holds leaves no current mode, yet the panel still closes.
void Games::SelectGame(const GameSettings* mode) {
  currentGame.reset();
  for (const auto& row : gamesList) {
    if (row && row->game.get() == mode) currentGame = row->game;
  }
  if (gamesListPanel) gamesListPanel->SetActive(false);
}

void Games::OpenGames() {
  if (gamesListPanel) gamesListPanel->SetActive(true);
}

// The counter starts at 1, so the first, third and fifth presses can show an advert and those
// between do not. It advances even when the bought starter pack holds the advert back.
void Games::CheckAdd() {
  const bool oddPress = addCounter % 2 == 1;
  ++addCounter;
  if (oddPress && !Backend::IsBoughtDeal(kStarterPack)) AdsManager::ShowInterstitialAd();
}

std::shared_ptr<const GameSettings> Games::GetGameMode(int index) const {
  const MainSettings* settings = MainSettings::Of(device());
  if (settings == nullptr || index < 0 || static_cast<std::size_t>(index) >= settings->gameModes().size()) {
    return nullptr;
  }
  return settings->gameModes()[static_cast<std::size_t>(index)];
}

}  // namespace tavro::game
