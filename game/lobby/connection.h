#pragma once

#include <array>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"
#include "platform/engine/tween.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class CanvasGroup;
class Device;
class GameObject;
class Image;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's link to the room service: connects once the backend has
// loaded the player's data, shows the connection panel while the service is
// out of reach and asks for a reconnect when the link drops, and tells every
// launcher screen that the loaded data is there to draw.
class Connection : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  static constexpr float kFadeOutSeconds = 0.6f;
  static constexpr float kLoadingPanelSeconds = 1.0f;
  // The sub-panel the flow shows; the other one is authored for later use.
  static constexpr std::size_t kShownSubPanel = 1;

  engine::Handle<engine::GameObject> connectionMenu;
  engine::Handle<engine::CanvasGroup> connectionMenuGroup;
  engine::Handle<engine::GameObject> loadingPanel;
  std::array<engine::Handle<engine::GameObject>, 2> subConnectionMenu;
  engine::Handle<engine::Image> connectionFader;

  // Builds the component with its panels (registered by field name) under parent.
  static Connection& Create(engine::Device& device, engine::GameObject* parent);

  void CheckConnection();
  void ConnectPhoton();
  [[nodiscard]] bool ConnectionPanelVisible() const;

 private:
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

  void OnConnected() override;
  void OnConnectedToMaster() override;
  void OnDisconnected(realtime::DisconnectCause cause) override;

  void ShowConnectionPanel();
  void FadeOutConnectionPanel();
  void SetPanelVisible(bool visible);
  void AnnounceLoadedDataLater();
  engine::Routine AnnounceLoadedData();

  engine::Subscription realtimeNotices_;
  engine::Subscription inventoryLoaded_;
  engine::TweenId fade_ = 0;
  bool panelLogged_ = false;  // the visibility last logged
  bool announceOnMaster_ = false;
};

}  // namespace tavro::game
