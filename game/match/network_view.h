#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "platform/engine/component.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

// The argument at `index` of a received call when it has type T; null when
// the call is shorter or sent something else there (peers are not trusted).
template <class T>
[[nodiscard]] const T* RpcArg(const realtime::RpcArgs& args, std::size_t index) {
  return index < args.size() ? std::get_if<T>(&args[index]) : nullptr;
}

// View id of the match controller, a scene object every peer has. Instantiated
// objects take ids of their owner's range, so the scene range never collides.
inline constexpr int kGameControllerViewId = 1;

// The network identity of an object: its view id, its owner, and the remote
// procedure calls it receives by name. Every received call is also recorded
// in the match event log ("rpc").
class NetworkView : public engine::Component {
 public:
  [[nodiscard]] int viewId() const { return viewId_; }
  [[nodiscard]] int ownerActor() const { return owner_; }
  // The object belongs to the local player (scene views belong to nobody).
  [[nodiscard]] bool IsMine() const { return isMine_; }

  // Gives a scene object its fixed id; instantiated objects get theirs from
  // the realtime client as they are created.
  void BindSceneView(int viewId);

  void RegisterRpc(std::string method, realtime::RpcHandler handler);
  // Calls a method on this view for the target; "All" runs here at once too.
  bool Rpc(const std::string& method, realtime::RpcTarget target, realtime::RpcArgs args = {});
  bool RpcTo(const std::string& method, int actorNumber, realtime::RpcArgs args = {});

 private:
  friend class NetworkObjects;

  void Awake() override;
  void OnDestroy() override;
  void Bind(int viewId, int owner, bool isMine);

  int viewId_ = 0;
  int owner_ = 0;
  bool isMine_ = false;
};

// Creates and removes the local copies of network-instantiated objects for a
// device's realtime client: a copy is the named template with a NetworkView
// bound before its components wake, so Awake already knows whether it is mine.
class NetworkObjects {
 public:
  // Installs itself on the device's realtime client (a device service).
  static NetworkObjects& Install(engine::Device& device);
  static NetworkObjects* Of(engine::Device& device);

  explicit NetworkObjects(engine::Device& device);
  ~NetworkObjects();
  NetworkObjects(const NetworkObjects&) = delete;
  NetworkObjects& operator=(const NetworkObjects&) = delete;

  // The live view with that id, or null.
  NetworkView* Find(int viewId) const;

 private:
  friend class NetworkView;

  void Create(const realtime::InstantiateInfo& info);
  void Remove(int viewId);

  engine::Device* device_;
  struct Pending {
    int viewId = 0;
    int owner = 0;
    bool isMine = false;
  };
  std::optional<Pending> pending_;
  std::unordered_map<int, engine::Handle<NetworkView>> views_;
};

}  // namespace tavro::game
