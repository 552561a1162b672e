/*
 * Runs the launcher's panel for creating a room, from choosing a map to showing why creation
 * failed. Messages deliver the chosen mode and map; opening the panel rebuilds the map rows when
 * the mode has changed and resets the choices to their defaults. The setters record each choice in
 * members and recolour the buttons, and CreateRoom gathers those members into the options for
 * MatchRooms. Failures, immediate or reported by realtime callbacks, end by fading out the
 * progress panel, in most cases with the error panel open.
 */
#include "game/lobby/create_sever.h"

#include <array>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/settings.h"
#include "game/account/utf8.h"
#include "game/items/items_database.h"
#include "game/lobby/launcher_palette.h"
#include "game/lobby/lobby_content.h"
#include "game/lobby/map_list_element.h"
#include "game/lobby/realtime_session.h"
#include "game/match/game_settings.h"
#include "game/match/main_settings.h"
#include "game/match/match_event_log.h"
#include "game/match/match_room.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/messages.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/ui/widget_tweens.h"
#include "platform/engine/world.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// Room capacity by the index of its button.
constexpr std::array<int, 4> kCapacities{4, 6, 8, 10};
// Labels of the round-duration buttons, by index.
constexpr std::array<std::string_view, 3> kDurationLabels{"Fast", "Normal", "Long"};

// These are indexes, not values: 3 selects 10 players from kCapacities and 1 selects "Normal".
// Sub-mode 1 is the second authored name; SetSubMode ignores it when there are fewer than two.
constexpr int kDefaultCapacityIndex = 3;
constexpr int kDefaultDurationIndex = 1;
constexpr int kDefaultSubModeIndex = 1;
// Both ends are included in the draw, so names run from "Server 111" to "Server 99998".
constexpr int kRoomNumberMin = 111;
constexpr int kRoomNumberMax = 99998;

std::string Translate(engine::Device& device, std::string_view key) {
  const auto* store = device.Find<engine::LocalizationStore>();
  // Without a store the key itself becomes the text, so keys such as "CREATING SERVER" remain
  // readable on screen.
  return store != nullptr ? store->Get(key) : std::string(key);
}

// An empty string is blank too, since the search finds nothing in it. Only spaces are skipped; a
// tab counts as content.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// --- Layout ------------------------------------------------------------------

CreateSever& CreateSever::Create(engine::Device& device, engine::GameObject* parent) {
  // Checked before any object is created, so the exception leaves no half-built panel in the
  // world.
  const LobbyContent* content = LobbyContent::Of(device);
  if (content == nullptr) throw std::logic_error("CreateSever: device '" + device.name() + "' has no lobby content");
  engine::GameObject& object = device.CreateObject("CreateSever", parent);
  auto& panel = object.AddComponent<CreateSever>();
  // Must be set before BuildLayout, which makes one button for each of these names.
  panel.gameSubModes = content->gameSubModes;
  panel.BuildLayout();
  return panel;
}

CreateSever* CreateSever::Of(engine::Device& device) { return device.world().FindObjectOfType<CreateSever>(true); }

void CreateSever::BuildLayout() {
  engine::Device& dev = device();
  auto& widgets = engine::WidgetRegistry::On(gameObject());

  const auto label = [&dev](engine::GameObject& on, std::string text) {
    dev.CreateObject("label", &on).AddComponent<engine::Text>().SetText(std::move(text));
  };
  // Adds a registered button and keeps its click subscription in buttonClicks_, so that the action
  // stays connected after this function returns.
  const auto button = [&](std::string_view field, engine::GameObject* parent, auto action) -> engine::Button& {
    auto& pressed = widgets.Add<engine::Button>(field, parent);
    buttonClicks_.push_back(pressed.onClick.Subscribe(std::move(action)));
    return pressed;
  };
  const auto translated = [&dev](const auto& keys) {
    std::vector<std::string> texts;
    for (const auto& key : keys) texts.push_back(Translate(dev, key));
    return texts;
  };
  // Builds one button per label and ties its position to a setter given as a member pointer. The
  // labels must therefore stand in the same order as the values that the setter looks up.
  const auto choices = [&](std::string_view field, engine::GameObject& parent, const std::vector<std::string>& labels,
                           auto choose) {
    std::vector<engine::Handle<engine::Button>> buttons;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      auto& choice = dev.CreateObject(std::string(field) + std::to_string(i), &parent).AddComponent<engine::Button>();
      label(choice.gameObject(), labels[i]);
      const int index = static_cast<int>(i);
      // The index is captured by value, so each button keeps its own number after the loop has
      // moved on.
      buttonClicks_.push_back(choice.onClick.Subscribe([this, choose, index] { (this->*choose)(index); }));
      widgets.Register(field, i, choice);
      buttons.emplace_back(choice);
    }
    return buttons;
  };

  // This button is given no parent panel, unlike the rest of the form, so it can be pressed while
  // createServerPanel is hidden.
  label(button("openCreateServerPanelButton", nullptr, [this] { OpenCreateServerPanel(); }).gameObject(),
        Translate(dev, "CreateServer"));

  engine::GameObject& panel = widgets.AddObject("createServerPanel");
  createServerPanel = panel;
  auto& name = widgets.Add<engine::InputField>("serverNameInput", &panel);
  // A name is judged when editing ends, not at each key press, so the player can pass through
  // lengths that would be refused.
  buttonClicks_.push_back(name.onEndEdit.Subscribe([this](const std::string& typed) { SetServerName(typed); }));
  serverNameInput = name;
  auto& password = widgets.Add<engine::InputField>("passwordInput", &panel);
  password.SetContentType(engine::ContentType::Password);
  passwordInput = password;
  mapPreview = widgets.Add<engine::Image>("mapPreview", &panel);

  engine::GameObject& mapRows = dev.CreateObject("mapListRoot", &panel);
  mapListRoot = mapRows;
  // The label sits among the map rows because it divides playable maps from those still to come;
  // LoadMapsList moves it into place.
  engine::GameObject& soon = dev.CreateObject("comingSoonMapLabel", &mapRows);
  soon.AddComponent<engine::Text>().SetText(Translate(dev, "SOON"));
  comingSoonMapLabel = soon;

  std::vector<std::string> capacityLabels;
  // Labels come from kCapacities itself, so the number on a button and the one SetMaxPlayers
  // stores cannot drift apart.
  for (const int capacity : kCapacities) capacityLabels.push_back(std::to_string(capacity));
  playersCountButtons = choices("playersCountButtons", panel, capacityLabels, &CreateSever::SetMaxPlayers);
  durationButtons = choices("durationButtons", panel, translated(kDurationLabels), &CreateSever::SetRoundDuration);
  gameModesButtons = choices("gameModesButtons", panel, translated(gameSubModes), &CreateSever::SetSubMode);
  serverLanguage = widgets.Add<engine::Dropdown>("serverLanguage", &panel);
  label(button("createRoomButton", &panel, [this] { CreateRoom(); }).gameObject(), Translate(dev, "CreateServer"));

  engine::GameObject& info = widgets.AddObject("createServerInfoPanel");
  createServerInfoPanel = info.AddComponent<engine::CanvasGroup>();
  createServerInfoText = widgets.Add<engine::Text>("createServerInfoText", &info);

  engine::GameObject& error = widgets.AddObject("errorPanel");
  errorPanel = error;
  errorInfo = widgets.Add<engine::Text>("errorInfo", &error);
  errorSubInfo = widgets.Add<engine::Text>("errorSubInfo", &error);
  label(button("closeErrorPanelButton", &error, [this] { CloseErrorPanel(); }).gameObject(), Translate(dev, "Close"));

  // The three panels are hidden only after their contents are built; each is shown later by its
  // own method.
  panel.SetActive(false);
  info.SetActive(false);
  error.SetActive(false);
}

// --- Lifecycle ---------------------------------------------------------------

void CreateSever::OnEnable() {
  auto& messages = device().messages();
  messages_.push_back(
      messages.Subscribe<const GameSettings*>("SelectGame", [this](const GameSettings* game) { SelectGame(game); }));
  messages_.push_back(messages.Subscribe<const Map*>("SelectMap", [this](const Map* map) {
    // SelectMap takes a reference, so a message carrying a null map has to be dropped here.
    if (map != nullptr) SelectMap(*map);
  }));
  messages_.push_back(messages.Subscribe<std::string>(
      "ShowConnection", [this](const std::string& text) { ActiveCreateServerInfo(text); }));
  // These notices deliver OnCreateRoomFailed and OnJoinRoomFailed; a device without a realtime
  // client simply never reports them.
  if (auto* client = RealtimeOf(device())) realtimeNotices_ = client->AddCallbackTarget(*this);
}

void CreateSever::OnDisable() {
  // Emptying the list here keeps a later OnEnable from adding a second set of subscriptions, which
  // would handle each message twice.
  messages_.clear();
  realtimeNotices_.Reset();
}

void CreateSever::SelectGame(const GameSettings* game) {
  const MainSettings* settings = MainSettings::Of(device());
  // A null choice leaves the current mode as it is.
  if (settings == nullptr || game == nullptr) return;
  // Hold the device's own record, so that the list compares and outlives it safely.
  for (const auto& mode : settings->gameModes()) {
    // Compared by address, not by name: a mode of the same name that belongs to another device
    // does not match and ends in the warning.
    if (mode.get() == game) {
      currentGame = mode;
      return;
    }
  }
  spdlog::warn("{}: CreateSever: the chosen mode '{}' is not one of this device's modes", device().name(),
               game->GameName());
}

// --- Map list ----------------------------------------------------------------

void CreateSever::OpenCreateServerPanel() {
  // Settings::GetCurrentLanguage takes no device, so this panel's own device is made current
  // first.
  engine::Device::Scope scope(device());
  if (serverLanguage) {
    std::vector<engine::DropdownOption> options;
    if (const auto* items = device().Find<ItemsDatabase>()) {
      // The options follow the order of the catalogue's flags, so the dropdown's value is a
      // position in that list, and CreateRoom sends this number as the language.
      for (const auto& flag : items->Catalogue().localization.flags) options.push_back({flag.name, flag.sprite});
    }
    serverLanguage->SetOptions(std::move(options));
    // Set after the options, so that the value refers to the new list, and without a notice
    // because the player has changed nothing.
    serverLanguage->SetValueWithoutNotify(Settings::GetCurrentLanguage());
  }
  if (createServerPanel) createServerPanel->SetActive(true);
  LoadMapsList();
}

void CreateSever::LoadMapsList() {
  // Reopening the panel with the same mode keeps the rows, the selected map and the other choices.
  // Before any mode is chosen both sides are null, so nothing is built.
  if (currentGame == loadedListFor) return;
  loadedListFor = currentGame;
  // Done before the null check, so that losing the mode also removes its old rows.
  ClearMapsList();
  if (!currentGame || !mapListRoot) return;
  for (const Map& map : currentGame->Maps()) AddMapRow(map, true);
  // The order of these steps makes the layout. With maps A and B playable and C to come, the label
  // moves behind A and B, and C is then added after it: A, B, label, C.
  if (comingSoonMapLabel) comingSoonMapLabel->SetAsLastSibling();
  for (const Map& map : currentGame->ComingSoonMaps()) AddMapRow(map, false);

  std::vector<engine::WidgetRef> rows;
  for (const auto& row : mapsList) rows.emplace_back(row->gameObject().GetComponent<engine::Button>());
  engine::WidgetRegistry::On(gameObject()).RegisterArray("mapsList", rows);
  // A mode with nothing but coming maps gets no defaults and no selected map, so CreateRoom
  // refuses until a map is selected.
  if (!currentGame->Maps().empty()) InitializeCreateServer();
}

void CreateSever::ClearMapsList() {
  // Without this reset, SelectMap would return early when the new list holds a map of the same
  // name, and its row would stay uncoloured.
  selectedMap.reset();
  for (const auto& row : mapsList) {
    // The handles are tested first, as a row may already have been destroyed by other means.
    if (row && row->parent) device().Destroy(*row->parent);
  }
  mapsList.clear();
}

void CreateSever::AddMapRow(const Map& map, bool available) {
  mapsList.emplace_back(MapListElement::Create(device(), *mapListRoot, map, available));
}

void CreateSever::InitializeCreateServer() {
  // A name accepted earlier survives a change of mode; a random one is drawn only when there is
  // none.
  if (IsBlank(newRoomName)) {
    std::uniform_int_distribution<int> number(kRoomNumberMin, kRoomNumberMax);
    newRoomName = "Server " + std::to_string(number(device().Random()));
  }
  if (currentGame) gameMode = currentGame->GameName();
  // The front row is a playable map: LoadMapsList adds those first and calls this method only when
  // at least one exists.
  if (!mapsList.empty() && mapsList.front()) SelectMap(mapsList.front()->GetMap());
  // The defaults go through the setters, so that the stored values and the highlighted buttons
  // agree from the start.
  SetMaxPlayers(kDefaultCapacityIndex);
  SetRoundDuration(kDefaultDurationIndex);
  SetSubMode(kDefaultSubModeIndex);
  if (serverNameInput) serverNameInput->SetTextWithoutNotify(newRoomName);
}

void CreateSever::SelectMap(const Map& map) {
  // Maps are told apart by name, here and in the loop below. Choosing the selected one again
  // changes nothing.
  if (selectedMap && selectedMap->mapName == map.mapName) return;
  selectedMap = map;
  for (const auto& row : mapsList) {
    // Rows that are gone or have no background are passed over, and every other row is recoloured,
    // which also clears the previous choice.
    if (!row || !row->background) continue;
    const bool chosen = row->GetMap().mapName == map.mapName;
    row->background->SetColor(chosen ? LauncherPalette::selectedMenuColor : LauncherPalette::deselectedMenuColor);
  }
  if (mapPreview) mapPreview->SetSprite(map.mapPreview);
  mapName = map.mapName;
}

// --- Choices -----------------------------------------------------------------

void CreateSever::SetMaxPlayers(int index) {
  // An index outside the table leaves the earlier capacity and highlight in place. Index 2, for
  // example, stores 8 players.
  if (index < 0 || index >= static_cast<int>(kCapacities.size())) return;
  maxPlayers = kCapacities[static_cast<std::size_t>(index)];
  Highlight(playersCountButtons, index);
}

void CreateSever::SetRoundDuration(int index) {
  // The index itself is stored, not a length of time: 0 for "Fast", 1 for "Normal", 2 for "Long".
  // CreateRoom passes it on unchanged as roundDuration.
  roundDurationTime = index;
  Highlight(durationButtons, index);
}

// Stores the same member as SetRoundDuration but leaves the button colours alone.
void CreateSever::ChangeTimeLimit(int index) { roundDurationTime = index; }

void CreateSever::SetSubMode(int index) {
  // The room's "GameSubMode" must be one of the authored names.
  if (index < 0 || index >= static_cast<int>(gameSubModes.size())) return;
  currentGameSubMode = index;
  // Index and name are kept together; the name is what goes into the room's options.
  gameSubMode = gameSubModes[static_cast<std::size_t>(index)];
  Highlight(gameModesButtons, index);
}

void CreateSever::Highlight(const std::vector<engine::Handle<engine::Button>>& buttons, int chosen) const {
  // Repaints the whole group each time, so the previous choice loses its colour without being
  // remembered.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (!buttons[i]) continue;
    auto* text = buttons[i]->gameObject().GetComponentInChildren<engine::Text>(true);
    if (text == nullptr) continue;
    const bool isChosen = static_cast<int>(i) == chosen;
    text->SetColor(isChosen ? LauncherPalette::selectedCategoryColor : LauncherPalette::deselectedCategoryColor);
  }
}

void CreateSever::SetServerName(const std::string& name) {
  // The limits count characters rather than bytes, so a name in Cyrillic, with two bytes to a
  // letter in UTF-8, gets the same room as a Latin one.
  const std::size_t length = CharacterCount(name);
  if (length >= kNameMinCharacters && length <= kNameMaxCharacters) {
    newRoomName = name;
  } else if (serverNameInput) {
    // A name of the wrong length is replaced in the field by the last accepted one, so the field
    // shows what the room will be called.
    serverNameInput->SetTextWithoutNotify(newRoomName);
  }
}

// --- Creating and joining ------------------------------------------------------

void CreateSever::CreateRoom() {
  // Without a map the room would name no scene to load.
  if (!selectedMap) {
    spdlog::warn("{}: CreateSever: no map is selected, so no room is created", device().name());
    return;
  }
  // A second press while a room is being created or joined would be refused
  // and shown as a failure of the creation that is still going on.
  auto* client = RealtimeOf(device());
  if (client != nullptr && client->State() == realtime::ClientState::Joining) return;
  // Shown before the request, because a refusal below fades this panel out again through
  // CreationFailed.
  ActiveCreateServerInfo("CREATING SERVER");
  MatchRoomOptions options;
  options.mapName = selectedMap->mapName;
  options.roundDuration = roundDurationTime;
  options.gameMode = gameMode;
  options.gameSubMode = gameSubMode;
  // Without the dropdown the language falls back to 0, the position of the first flag.
  options.language = serverLanguage ? serverLanguage->value() : 0;
  options.password = passwordInput ? passwordInput->text() : std::string();
  options.maxPlayers = maxPlayers;
  auto* rooms = device().Find<MatchRooms>();
  // Covers a refusal on the spot. A failure that the service reports later arrives in
  // OnCreateRoomFailed and ends in the same CreationFailed.
  if (rooms == nullptr || !rooms->CreateRoom(newRoomName, options)) CreationFailed();
}

void CreateSever::OnCreateRoomFailed(realtime::ErrorCode code, const std::string& message) {
  spdlog::warn("{}: creating room '{}' failed ({}): {}", device().name(), newRoomName, static_cast<int>(code), message);
  CreationFailed();
}

void CreateSever::OnJoinRoomFailed(realtime::ErrorCode code, const std::string& message) {
  spdlog::warn("{}: joining a room failed ({}): {}", device().name(), static_cast<int>(code), message);
  // The browser tells of a wrong password next to its password input.
  if (code == realtime::ErrorCode::WrongPassword) {
    // Only the progress panel goes away; the error panel stays closed so that the same failure is
    // not told twice.
    FadeOutInfo();
    return;
  }
  DisableCreateServerInfo("Connection Failed !", "Server is full or no exist");
}

void CreateSever::CreationFailed() {
  DisableCreateServerInfo("Creation Failed !", "Check internet connection");
  // The link is taken as the likely cause, as the text shown says, so a reconnect is requested. A
  // failed join does not do this.
  if (auto* session = device().Find<RealtimeSession>()) session->RequestReconnect();
}

// --- Progress and error texts ----------------------------------------------------

void CreateSever::ActiveCreateServerInfo(const std::string& text) {
  if (!createServerInfoPanel) return;
  engine::GameObject& panel = createServerInfoPanel->gameObject();
  // A fade-out still running would hide the new text when it ends.
  device().tweens().Kill(panel);
  if (createServerInfoText) createServerInfoText->SetText(Translate(device(), text));
  // Made transparent before it becomes active, so the panel does not flash at the alpha left by an
  // earlier fade.
  createServerInfoPanel->SetAlpha(0.0f);
  panel.SetActive(true);
  engine::FadeAlpha(*createServerInfoPanel, 1.0f, kFadeSeconds);
}

void CreateSever::FadeOutInfo() {
  if (!createServerInfoPanel) return;
  engine::GameObject& panel = createServerInfoPanel->gameObject();
  // A fade-in still running would work against this one on the same alpha.
  device().tweens().Kill(panel);
  engine::TweenOptions options;
  // The object stays active until the fade has finished and is then switched off. The handle
  // covers the case that it was destroyed meanwhile.
  options.onComplete = [hidden = engine::Handle<engine::GameObject>(panel)] {
    if (hidden) hidden->SetActive(false);
  };
  engine::FadeAlpha(*createServerInfoPanel, 0.0f, kFadeSeconds, std::move(options));
}

void CreateSever::DisableCreateServerInfo(const std::string& info, const std::string& subInfo) {
  engine::Device::Scope scope(device());
  // Translated once, so the panel and the log entry carry exactly the same words; the logged text
  // therefore depends on the language in use.
  const std::string shownInfo = Translate(device(), info);
  const std::string shownSubInfo = Translate(device(), subInfo);
  if (errorInfo) errorInfo->SetText(shownInfo);
  if (errorSubInfo) errorSubInfo->SetText(shownSubInfo);
  if (errorPanel) errorPanel->SetActive(true);
  LogMatchEvent("lobby_error", {{"info", shownInfo}, {"sub_info", shownSubInfo}});
  // The error panel is already open while the progress panel fades, and it stays until
  // CloseErrorPanel is called.
  FadeOutInfo();
}

void CreateSever::CloseErrorPanel() {
  if (errorPanel) errorPanel->SetActive(false);
  if (createServerInfoPanel) {
    // Closes without a fade: the running tween is stopped and the progress panel is hidden at
    // once, even if it was still fading.
    device().tweens().Kill(createServerInfoPanel->gameObject());
    createServerInfoPanel->gameObject().SetActive(false);
  }
}

}  // namespace tavro::game
