/*
 * Ties objects to network view ids and passes named calls through the device's realtime client.
 * When the client reports an instantiation, Create parks the identity in pending_, and the first
 * NetworkView to wake takes it and enters itself in views_. Remove finds the view there and
 * destroys its object, and OnDestroy then unregisters the id. A view needs its id before
 * RegisterRpc is called, since handlers are registered under that id.
 */
#include "game/match/network_view.h"

#include <nlohmann/json.hpp>

#include <spdlog/spdlog.h>

#include "game/match/match_event_log.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"

namespace tavro::game {
namespace {

nlohmann::json ArgsToJson(const realtime::RpcArgs& args) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& arg : args) {
    std::visit(
        [&out](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, glm::vec3>) {
            out.push_back({value.x, value.y, value.z});
          } else if constexpr (std::is_same_v<T, glm::quat>) {
            // The scalar part w goes last here, whereas the glm::quat constructor takes it first.
            out.push_back({value.x, value.y, value.z, value.w});
          } else if constexpr (std::is_same_v<T, protocol::PlayerRef>) {
            out.push_back({{"actor", value.actorNumber}});
          } else {
            // The remaining argument types convert to JSON directly; a type the library cannot
            // convert needs its own branch above.
            out.push_back(value);
          }
        },
        arg);
  }
  return out;
}

}  // namespace

// Takes the waiting identity and clears it at once, so a second view in the same template cannot
// claim the same id. A scene view finds nothing pending and keeps id 0 until BindSceneView.
void NetworkView::Awake() {
  auto* objects = NetworkObjects::Of(device());
  if (objects != nullptr && objects->pending_) {
    Bind(objects->pending_->viewId, objects->pending_->owner, objects->pending_->isMine);
    objects->pending_.reset();
  }
}

void NetworkView::OnDestroy() {
  if (viewId_ == 0) return;
  if (auto* client = RealtimeOf(device())) client->UnregisterView(viewId_);
  if (auto* objects = NetworkObjects::Of(device())) {
    const auto it = objects->views_.find(viewId_);
    // The entry is erased only if it points to this view or to nothing live, so a newer view bound
    // to the same id keeps its place.
    if (it != objects->views_.end() && (!it->second || it->second.Get() == this)) objects->views_.erase(it);
  }
}

void NetworkView::Bind(int viewId, int owner, bool isMine) {
  viewId_ = viewId;
  owner_ = owner;
  isMine_ = isMine;
  if (auto* objects = NetworkObjects::Of(device())) objects->views_[viewId] = engine::Handle<NetworkView>(this);
}

void NetworkView::BindSceneView(int viewId) { Bind(viewId, 0, false); }

void NetworkView::RegisterRpc(std::string method, realtime::RpcHandler handler) {
  auto* client = RealtimeOf(device());
  if (client == nullptr) {
    throw std::logic_error("NetworkView " + gameObject().name() + ": the device has no realtime client");
  }
  client->RegisterRpc(
      viewId_, method,
      [method, handler = std::move(handler)](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
        // Logged before the handler runs, so a call is recorded even if the handler then ignores
        // its arguments.
        LogMatchEvent("rpc",
                      {{"method", method}, {"args", ArgsToJson(args)}, {"from", info.sender}, {"view", info.viewId}});
        handler(args, info);
      });
}

bool NetworkView::Rpc(const std::string& method, realtime::RpcTarget target, realtime::RpcArgs args) {
  auto* client = RealtimeOf(device());
  return client != nullptr && client->Rpc(viewId_, method, target, std::move(args));
}

bool NetworkView::RpcTo(const std::string& method, int actorNumber, realtime::RpcArgs args) {
  auto* client = RealtimeOf(device());
  return client != nullptr && client->RpcToPlayer(viewId_, method, actorNumber, std::move(args));
}

NetworkObjects& NetworkObjects::Install(engine::Device& device) {
  if (auto* existing = Of(device)) return *existing;
  return device.Emplace<NetworkObjects>(device);
}

NetworkObjects* NetworkObjects::Of(engine::Device& device) { return device.Find<NetworkObjects>(); }

NetworkObjects::NetworkObjects(engine::Device& device) : device_(&device) {
  auto* client = RealtimeOf(device);
  if (client == nullptr) throw std::logic_error("NetworkObjects: the device has no realtime client");
  client->SetInstantiateHook([this](const realtime::InstantiateInfo& info) { Create(info); });
  client->SetDestroyHook([this](int viewId) { Remove(viewId); });
}

NetworkObjects::~NetworkObjects() {
  if (auto* client = RealtimeOf(*device_)) {
    // Both hooks capture this, so they are emptied before the object goes away.
    client->SetInstantiateHook({});
    client->SetDestroyHook({});
  }
}

NetworkView* NetworkObjects::Find(int viewId) const {
  const auto it = views_.find(viewId);
  return it != views_.end() ? it->second.Get() : nullptr;
}

void NetworkObjects::Create(const realtime::InstantiateInfo& info) {
  if (!device_->templates().Has(info.templateName)) {
    spdlog::error("{}: network object {} names the unknown template \"{}\"", device_->name(), info.viewId,
                  info.templateName);
    return;
  }
  engine::Device::Scope scope(*device_);
  // Has to be set before Instantiate, because the template's view reads it as it wakes. If it is
  // still set afterwards, no view took it.
  pending_ = Pending{info.viewId, info.owner, info.isMine};
  engine::GameObject& object = device_->Instantiate(info.templateName, info.position, info.rotation);
  if (pending_) {
    // The template carries no view: give it one now.
    object.AddComponent<NetworkView>();
  }
  // Drops an identity nobody took, so that it cannot pass to the next view that wakes.
  pending_.reset();
}

void NetworkObjects::Remove(int viewId) {
  NetworkView* view = Find(viewId);
  if (view == nullptr) return;
  device_->Destroy(view->gameObject());
}

}  // namespace tavro::game
