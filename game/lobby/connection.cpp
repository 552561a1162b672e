/*
 * Brings the launcher online and tells its screens when their data can be drawn. Start and the
 * inventory message both lead to a connection attempt; the realtime callbacks then move the
 * connection panel between shown and fading out. The flag announceOnMaster_ carries the request
 * for an announcement from the attempt to the master's welcome, where it is used once. The
 * announcement itself is a routine that sends four messages behind a loading panel.
 */
#include "game/lobby/connection.h"

#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/account/settings.h"
#include "game/lobby/realtime_session.h"
#include "game/match/match_event_log.h"
#include "game/match/realtime_access.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/ui/widget_tweens.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// A backend client without a session counts as signed out, just like no client at all.
bool SignedIn(engine::Device& device) {
  const auto* backend = device.Find<backend::BackendClient>();
  return backend != nullptr && backend->HasSession();
}

}  // namespace

Connection& Connection::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Connection", parent);
  auto& connection = root.AddComponent<Connection>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& menu = widgets.AddObject("connectionMenu");
  connection.connectionMenu = menu;
  connection.connectionMenuGroup = menu.AddComponent<engine::CanvasGroup>();
  // Each sub-panel is registered under the shared field name with its index, so the registry sees
  // them as one array.
  for (std::size_t i = 0; i < connection.subConnectionMenu.size(); ++i) {
    engine::GameObject& sub = device.CreateObject("subConnectionMenu" + std::to_string(i), &menu);
    connection.subConnectionMenu[i] = sub;
    widgets.Register("subConnectionMenu", i, sub);
  }
  connection.connectionFader = device.CreateObject("connectionFader", &menu).AddComponent<engine::Image>();
  menu.SetActive(false);
  engine::GameObject& loading = widgets.AddObject("loadingPanel");
  connection.loadingPanel = loading;
  loading.SetActive(false);
  return connection;
}

void Connection::OnEnable() {
  if (auto* client = RealtimeOf(device())) realtimeNotices_ = client->AddCallbackTarget(*this);
  // This covers a start before sign-in: CheckConnection stops early then, and the loaded inventory
  // triggers the connection later.
  inventoryLoaded_ = device().messages().Subscribe("OnCompleteLoadInventory", [this] { ConnectPhoton(); });
}

void Connection::OnDisable() {
  realtimeNotices_.Reset();
  inventoryLoaded_.Reset();
}

void Connection::Start() { CheckConnection(); }

void Connection::CheckConnection() {
  auto* client = RealtimeOf(device());
  if (client == nullptr) return;
  const bool atMaster = client->State() == realtime::ClientState::ConnectedToMaster;
  if (!atMaster) ShowConnectionPanel();
  // The panel is already up at this point, so a signed-out player sees it while waiting for the
  // inventory message.
  if (!SignedIn(device())) return;
  if (!client->IsConnected()) {
    ConnectPhoton();
    return;
  }
  if (!atMaster) {
    // Still on its way: the master's welcome finishes the job.
    announceOnMaster_ = true;
    return;
  }
  // Back from a match: the connection held, the launcher's screens need drawing again.
  AnnounceLoadedDataLater();
  Settings::Load();
}

void Connection::ConnectPhoton() {
  auto* client = RealtimeOf(device());
  auto* session = device().Find<RealtimeSession>();
  // AnnounceLoadedData sends "OnCompleteLoadInventory" itself, which leads back here; the
  // IsConnected test ends that loop while the link is up.
  if (client == nullptr || session == nullptr || client->IsConnected()) return;
  ShowConnectionPanel();
  // Set before Connect, so the flag is ready even if the welcome comes quickly.
  announceOnMaster_ = true;
  session->Connect();
}

bool Connection::ConnectionPanelVisible() const { return connectionMenu && connectionMenu->activeSelf(); }

void Connection::OnConnected() { announceOnMaster_ = true; }

void Connection::OnConnectedToMaster() {
  // The flag is cleared when used, so a further welcome on the same link, with no new connection
  // or drop in between, just fades the panel.
  if (announceOnMaster_) {
    announceOnMaster_ = false;
    AnnounceLoadedDataLater();
  }
  FadeOutConnectionPanel();
}

void Connection::OnDisconnected(realtime::DisconnectCause /*cause*/) {
  // Shown at once, before the reconnect is requested. The flag makes the screens draw again once
  // the master is reached.
  ShowConnectionPanel();
  announceOnMaster_ = true;
  if (auto* session = device().Find<RealtimeSession>()) session->RequestReconnect();
}

void Connection::ShowConnectionPanel() {
  // A fade still running would hide the panel at its end. If the link drops 0.3 seconds into the
  // 0.6 second fade, the fade is killed and alpha returns to 1.
  if (fade_ != 0) device().tweens().Kill(fade_);
  fade_ = 0;
  if (connectionMenuGroup) connectionMenuGroup->SetAlpha(1.0f);
  for (std::size_t i = 0; i < subConnectionMenu.size(); ++i) SetActive(subConnectionMenu[i], i == kShownSubPanel);
  SetPanelVisible(true);
}

void Connection::FadeOutConnectionPanel() {
  // A non-zero fade_ means that a fade is already running, so a repeated welcome does not start a
  // second one.
  if (!ConnectionPanelVisible() || !connectionMenuGroup || fade_ != 0) return;
  engine::TweenOptions options;
  // The handle is tested because the component may be gone by the time the fade ends.
  options.onComplete = [handle = engine::Handle<Connection>(*this)] {
    if (!handle) return;
    handle->fade_ = 0;
    handle->SetPanelVisible(false);
  };
  fade_ = engine::FadeAlpha(*connectionMenuGroup, 0.0f, kFadeOutSeconds, std::move(options));
}

void Connection::SetPanelVisible(bool visible) {
  SetActive(connectionMenu, visible);
  // Logs changes only: a disconnect while the panel is already up adds no second entry.
  if (visible == panelLogged_) return;
  panelLogged_ = visible;
  LogMatchEvent("connection_panel", {{"visible", visible}});
}

void Connection::AnnounceLoadedDataLater() {
  // A routine needs an active, enabled component; otherwise the announcement is dropped.
  if (isActiveAndEnabled()) StartRoutine(AnnounceLoadedData());
}

engine::Routine Connection::AnnounceLoadedData() {
  SetActive(loadingPanel, true);
  // Waiting for the end of the frame lets the current callbacks finish before the screens start
  // redrawing.
  co_await engine::EndOfFrame{};
  auto& messages = device().messages();
  for (const char* message :
       {"OnLoginComplete", "OnCompleteLoadInventory", "OnCompletePlayerInfoUpdate", "OnLoadConsumedDeals"}) {
    // Sent in this order, sign-in first; "OnLoginComplete" is also what makes Ads::InitializeAds
    // run.
    messages.Send(message);
  }
  co_await engine::WaitForSeconds{kLoadingPanelSeconds};
  SetActive(loadingPanel, false);
}

}  // namespace tavro::game
