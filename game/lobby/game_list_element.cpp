/*
 * Builds one row of the mode list, paints it from its mode and two counters, and reports a press
 * as a message. Create wires the widgets and draws once; later Games rewrites the counters and
 * calls Draw to show them. A press goes out through the device's messages, so the row holds no
 * link to its listener.
 */
#include "game/lobby/game_list_element.h"

#include <string>

#include "game/match/game_settings.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// A count of nothing shows nothing rather than a "0".
std::string CountText(int count) { return count == 0 ? std::string() : std::to_string(count); }

}  // namespace

GameListElement& GameListElement::Create(engine::Device& device, engine::GameObject& parent,
                                         std::shared_ptr<const GameSettings> mode) {
  engine::GameObject& row = device.CreateObject("gameRow", &parent);
  auto& element = row.AddComponent<GameListElement>();
  auto& widgets = engine::WidgetRegistry::On(row);
  element.button = row.AddComponent<engine::Button>();
  element.gameName = widgets.Add<engine::Text>("gameName");
  element.playersCount = widgets.Add<engine::Text>("playersCount");
  element.serversCount = widgets.Add<engine::Text>("serversCount");
  element.gamePreview = widgets.Add<engine::Image>("gamePreview");
  // Set before Draw, which returns at once while the mode is null and would leave the new row
  // unpainted.
  element.game = std::move(mode);
  element.pressed_ = element.button->onClick.Subscribe([&element] { element.SelectGame(); });
  element.Draw();
  return element;
}

void GameListElement::Draw() {
  if (!game) return;
  if (gameName) gameName->SetText(TranslateKey(device(), game->GameName()));
  if (playersCount) playersCount->SetText(CountText(players));
  if (serversCount) serversCount->SetText(CountText(servers));
  // A mode without pictures keeps the sprite as it was, since front() on an empty list is
  // undefined.
  if (gamePreview && !game->GameModeTextures().empty()) gamePreview->SetSprite(game->GameModeTextures().front());
}

void GameListElement::SelectGame() {
  // Sends a borrowed pointer; Games looks up the row holding it to get shared ownership.
  if (game) device().messages().Send("SelectGame", game.get());
}

}  // namespace tavro::game
