#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/match/maps_database.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Button;
class CanvasGroup;
class Device;
class Dropdown;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class GameSettings;
class MapListElement;

// The launcher's server creation panel: the chosen mode's maps, the room's
// capacity, round duration, sub-mode, language, name and password, and the
// progress and error texts of creating and joining rooms. Joined rooms load
// their map through MatchRooms, not here. Its widgets are registered by
// field name.
class CreateSever : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  static constexpr float kFadeSeconds = 0.35f;
  static constexpr std::size_t kNameMinCharacters = 5;
  static constexpr std::size_t kNameMaxCharacters = 29;

  // Builds the panel's objects under `parent`; the sub-mode names come from
  // the device's lobby content (std::logic_error when it has none).
  static CreateSever& Create(engine::Device& device, engine::GameObject* parent);
  // The device's panel, or null when its launcher has none.
  static CreateSever* Of(engine::Device& device);

  engine::Handle<engine::InputField> serverNameInput;
  engine::Handle<engine::InputField> passwordInput;
  engine::Handle<engine::Image> mapPreview;
  engine::Handle<engine::GameObject> mapListRoot;
  engine::Handle<engine::GameObject> createServerPanel;
  engine::Handle<engine::CanvasGroup> createServerInfoPanel;
  engine::Handle<engine::Text> createServerInfoText;
  engine::Handle<engine::GameObject> errorPanel;
  engine::Handle<engine::Text> errorInfo;
  engine::Handle<engine::Text> errorSubInfo;
  std::vector<std::string> gameSubModes;
  std::vector<engine::Handle<engine::Button>> playersCountButtons;
  std::vector<engine::Handle<engine::Button>> gameModesButtons;
  std::vector<engine::Handle<engine::Button>> durationButtons;
  engine::Handle<engine::Dropdown> serverLanguage;
  engine::Handle<engine::GameObject> comingSoonMapLabel;

  std::string newRoomName = " ";
  std::string gameMode;
  std::string gameSubMode;
  std::string mapName;
  int maxPlayers = 10;
  int roundDurationTime = 240;
  int currentGameSubMode = 0;
  std::shared_ptr<const GameSettings> loadedListFor;
  std::shared_ptr<const GameSettings> currentGame;
  std::vector<engine::Handle<MapListElement>> mapsList;
  std::optional<Map> selectedMap;

  void OpenCreateServerPanel();
  void LoadMapsList();
  void InitializeCreateServer();
  void SelectMap(const Map& map);
  void SetMaxPlayers(int index);
  void SetRoundDuration(int index);
  void SetSubMode(int index);
  void ChangeTimeLimit(int index);
  void SetServerName(const std::string& name);
  void CreateRoom();
  void ActiveCreateServerInfo(const std::string& text);
  void DisableCreateServerInfo(const std::string& info, const std::string& subInfo);
  void CloseErrorPanel();

 private:
  void OnEnable() override;
  void OnDisable() override;

  void OnCreateRoomFailed(realtime::ErrorCode code, const std::string& message) override;
  void OnJoinRoomFailed(realtime::ErrorCode code, const std::string& message) override;

  void BuildLayout();
  void SelectGame(const GameSettings* game);
  void ClearMapsList();
  void AddMapRow(const Map& map, bool available);
  void CreationFailed();
  void FadeOutInfo();
  void Highlight(const std::vector<engine::Handle<engine::Button>>& buttons, int chosen) const;

  std::vector<engine::Subscription> buttonClicks_;
  std::vector<engine::Subscription> messages_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
