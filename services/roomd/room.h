#pragma once

#include "protocol/messages.h"
#include "services/roomd/room_budget.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavro::roomd {

using PeerId = std::uint64_t;

// Approximate encoded size of one property, used to bound a table's size.
std::size_t PropertySize(const std::string& key, const protocol::PropertyValue& value);
std::size_t TableSize(const protocol::PropertyTable& table);

// One room: its members, both kinds of property table and the buffered events
// that a later joiner receives.
class Room {
 public:
  struct Member {
    PeerId peer = 0;
    protocol::PlayerInfo info;
    std::size_t propertyBytes = 0;
    std::string playerId;  // the backend account behind the connection; never sent to clients
  };

  // A buffered call or an instantiation, kept in send order.
  struct CachedEvent {
    int owner = 0;   // the actor who sent it
    int viewId = 0;  // the network object it belongs to
    protocol::Packet packet;
    std::string method;  // of a buffered call
    protocol::RpcArgs args;
  };

  // Whether `viewId` is one of the scene's own objects rather than a player's.
  static bool IsSceneView(int viewId) { return viewId < protocol::kViewIdsPerActor; }

  Room(const protocol::CreateRoom& options, std::string version, double messagesPerSecond, double createdAt);

  const std::string& Name() const { return name_; }
  double CreatedAt() const { return createdAt_; }
  const std::string& Version() const { return version_; }
  bool IsOpen() const { return isOpen_; }
  bool IsVisible() const { return isVisible_; }
  bool IsFull() const { return maxPlayers_ > 0 && static_cast<int>(members_.size()) >= maxPlayers_; }
  int MasterActor() const { return master_; }
  const std::map<int, Member>& Members() const { return members_; }
  const Member* FindMember(int actor) const;
  const std::vector<CachedEvent>& Cache() const { return cache_; }
  // The room table's value of `key`, or null.
  const protocol::PropertyValue* FindProperty(const std::string& key) const;
  // Whether the room's message budget lets `actor` send one more message at `now`.
  bool AdmitMessage(int actor, double now) { return budget_.TryTake(actor, members_.size(), now); }
  bool IsLobbyKey(const std::string& key) const;
  // Whether `typed` opens the room: any text when it has no password, else
  // the same text, compared in constant time.
  bool Admits(const std::string& typed) const;

  // Adds a player with the next actor number and returns that number. The
  // first player becomes the master.
  int AddMember(PeerId peer, protocol::PlayerInfo info, std::size_t propertyBytes, std::string playerId = {});
  // Removes a player, its network objects and everything it buffered except
  // its calls on scene objects (view ids below kViewIdsPerActor). Returns
  // true when the master changed (to the remaining player with the lowest actor number).
  bool RemoveMember(int actor);
  bool SetMaster(int actor);
  void SetFlags(const protocol::SetRoomFlags& flags);

  // Property writes; false (and nothing changed) when the table would outgrow `limit`.
  bool SetRoomProperty(const std::string& key, const protocol::PropertyValue& value, std::size_t limit);
  bool SetPlayerProperty(int actor, const std::string& key, const protocol::PropertyValue& value, std::size_t limit);

  // The owner of an instantiated object, or 0.
  int ViewOwner(int viewId) const;
  void AddInstantiation(int owner, int viewId, protocol::Packet packet);
  void AddBufferedCall(int owner, const protocol::RpcCall& call, protocol::Packet packet);
  // Buffered calls on scene objects, and everything else buffered.
  std::size_t SceneCallCount() const;
  std::size_t ObjectEventCount() const { return cache_.size() - SceneCallCount(); }
  // Whether a call on the same view with the same method and arguments is buffered.
  bool HoldsBufferedCall(const protocol::RpcCall& call) const;
  void RemoveView(int viewId);

  protocol::JoinedRoom Snapshot(bool created, int localActor) const;
  protocol::RoomInfo LobbyInfo() const;

 private:
  std::string name_;
  std::string version_;
  double createdAt_ = 0;
  int maxPlayers_ = 0;
  bool isOpen_ = true;
  bool isVisible_ = true;
  protocol::PropertyTable properties_;
  std::size_t propertyBytes_ = 0;
  std::vector<std::string> lobbyKeys_;
  std::string password_;
  std::map<int, Member> members_;
  int master_ = 0;
  int nextActor_ = 1;
  std::map<int, int> viewOwners_;
  std::vector<CachedEvent> cache_;
  RoomBudget budget_;
};

}  // namespace tavro::roomd
