#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class GameSettings;
class ServerListElement;
class ServersListUI;

// The rooms of the chosen mode, less those the player was voted out of this
// month: one row each, the chosen room's details, and joining it. A room
// with a password is joined with the text the player types, which goes to the
// room service and nowhere else; the service decides whether it is right.
class ServersList : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  engine::Handle<ServersListUI> ui;
  std::vector<engine::Handle<ServerListElement>> ServerList;
  std::vector<realtime::RoomInfo> AllServers;
  std::shared_ptr<const GameSettings> currentGame;
  std::optional<realtime::RoomInfo> currentSelectedServer;
  engine::Handle<ServerListElement> currentRoomListElement;
  std::string mapName;
  // The room the password panel asks for; empty while it is closed.
  std::string passwordRoom;

  // Builds the component with its screen (widgets registered by field name) under parent.
  static ServersList& Create(engine::Device& device, engine::GameObject* parent);

  void UpdateList();
  void SelectServer(int index);
  void UpdateServerListButton();
  void ConnectToServer();
  void CheckServerPassword();
  // Joins a room of the lobby's list the way the browser's join does, with
  // `connectingText` on the connection panel: a room with a password asks for it first.
  void ConnectToRoom(const realtime::RoomInfo& room, const std::string& connectingText);

  // The "GameMode" of the cached room of that name; "None" when no cached room has it.
  static std::string GetTagBuyServerName(const std::string& roomName);
  // "Fast", "Normal", "Long" for 0, 1, 2; "-" for anything else.
  static std::string GetRoundDuration(int index);
  // The room's "RoundDuration", -1 when it has none.
  static int RoundDurationOf(const realtime::RoomInfo& room);
  // The flag picture of the room's "Language": the first language's when out of range.
  static std::string LanguageFlag(const engine::Device& device, const realtime::RoomInfo& room);
  // The room's duration label as shown: translated, "-" when out of range.
  static std::string DurationText(const engine::Device& device, const realtime::RoomInfo& room);
  static std::string PlayersText(const realtime::RoomInfo& room);

 private:
  void OnEnable() override;
  void OnDisable() override;
  void OnJoinRoomFailed(realtime::ErrorCode code, const std::string& message) override;

  void SelectGame(const GameSettings* mode);
  void ClearDetails();
  void PaintCreateButton(bool anyRoom);
  void Join(const std::string& roomName, const std::string& password, const std::string& connectingText);
  [[nodiscard]] bool Lists(const std::string& roomName) const;
  void ShowPasswordPanel(bool withError);
  void OpenCreateServerPanel();
  void SpinRefreshIcon();

  std::vector<engine::Subscription> subscriptions_;
  std::vector<engine::Subscription> buttons_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
