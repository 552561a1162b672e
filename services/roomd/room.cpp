/*
 * Holds the state of one room and applies changes to it, while sending and most permission checks
 * are left to the caller. Members are keyed by actor number, and the view owners and the buffered
 * events refer to them by that number. Byte totals for the property tables are kept up to date on
 * each write, so a limit check need not measure the whole table again. Removing a member also
 * clears its views, its buffered events and its share of the message budget, and may pass the
 * master role on.
 */
#include "services/roomd/room.h"

#include <sodium.h>

#include <algorithm>

namespace tavro::roomd {

// A string adds its length and an integer list 5 bytes per element. Key "map" with the text "dust"
// counts 3 + 5 + 5 + 4 = 17.
std::size_t PropertySize(const std::string& key, const protocol::PropertyValue& value) {
  std::size_t valueSize = 5;
  if (const auto* text = std::get_if<std::string>(&value)) valueSize += text->size();
  if (const auto* list = std::get_if<std::vector<int>>(&value)) valueSize += list->size() * 5;
  return key.size() + 5 + valueSize;
}

std::size_t TableSize(const protocol::PropertyTable& table) {
  std::size_t size = 0;
  for (const auto& [key, value] : table) size += PropertySize(key, value);
  return size;
}

// The initial table is measured here but not held to a limit, so the caller has to check it
// beforehand.
Room::Room(const protocol::CreateRoom& options, std::string version, double messagesPerSecond, double createdAt)
    : name_(options.name),
      version_(std::move(version)),
      createdAt_(createdAt),
      maxPlayers_(options.maxPlayers),
      isOpen_(options.isOpen),
      isVisible_(options.isVisible),
      properties_(options.properties),
      propertyBytes_(TableSize(options.properties)),
      lobbyKeys_(options.lobbyProperties),
      password_(options.password),
      budget_(messagesPerSecond) {}

const Room::Member* Room::FindMember(int actor) const {
  const auto it = members_.find(actor);
  return it == members_.end() ? nullptr : &it->second;
}

bool Room::IsLobbyKey(const std::string& key) const {
  return std::find(lobbyKeys_.begin(), lobbyKeys_.end(), key) != lobbyKeys_.end();
}

bool Room::Admits(const std::string& typed) const {
  if (password_.empty()) return true;
  // sodium_memcmp takes a single length for both buffers, so the sizes must agree before it runs.
  return typed.size() == password_.size() && sodium_memcmp(typed.data(), password_.data(), typed.size()) == 0;
}

const protocol::PropertyValue* Room::FindProperty(const std::string& key) const {
  const auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

int Room::AddMember(PeerId peer, protocol::PlayerInfo info, std::size_t propertyBytes, std::string playerId) {
  // Numbers only go up and are not reused after someone leaves. An owner stored with a view or a
  // buffered event therefore cannot come to mean a later player.
  const int actor = nextActor_++;
  info.actorNumber = actor;
  members_.emplace(actor, Member{peer, std::move(info), propertyBytes, std::move(playerId)});
  // 0 means that nobody is master, which works because actor numbers start at 1.
  if (master_ == 0) master_ = actor;
  return actor;
}

bool Room::RemoveMember(int actor) {
  if (members_.erase(actor) == 0) return false;
  budget_.Forget(actor);
  // The ids are collected first because RemoveView erases from the map being walked.
  std::vector<int> ownViews;
  for (const auto& [viewId, owner] : viewOwners_) {
    if (owner == actor) ownViews.push_back(viewId);
  }
  // This also drops calls that other players buffered on these views. The pass below then handles
  // this actor's calls on views owned by others.
  for (int viewId : ownViews) RemoveView(viewId);
  // Calls buffered on the scene's own objects (a wall shot down) stay for the
  // room's life: they tell what happened to the scene, not to the player.
  std::erase_if(cache_,
                [actor](const CachedEvent& event) { return event.owner == actor && !IsSceneView(event.viewId); });
  if (master_ != actor) return false;
  // The map is ordered by actor number, so its first entry is the lowest one left. An emptied room
  // has no master and reports no change.
  master_ = members_.empty() ? 0 : members_.begin()->first;
  return master_ != 0;
}

bool Room::SetMaster(int actor) {
  if (!members_.contains(actor) || actor == master_) return false;
  master_ = actor;
  return true;
}

// A flag missing from the request keeps its value.
void Room::SetFlags(const protocol::SetRoomFlags& flags) {
  if (flags.isOpen) isOpen_ = *flags.isOpen;
  if (flags.isVisible) isVisible_ = *flags.isVisible;
}

bool Room::SetRoomProperty(const std::string& key, const protocol::PropertyValue& value, std::size_t limit) {
  const auto it = properties_.find(key);
  const std::size_t old = it == properties_.end() ? 0 : PropertySize(key, it->second);
  // The old entry is part of the total, so subtracting it first cannot wrap around. A table of 100
  // bytes whose 20-byte entry becomes 30 bytes ends at 110.
  const std::size_t updated = propertyBytes_ - old + PropertySize(key, value);
  if (updated > limit) return false;
  propertyBytes_ = updated;
  properties_[key] = value;
  return true;
}

bool Room::SetPlayerProperty(int actor, const std::string& key, const protocol::PropertyValue& value,
                             std::size_t limit) {
  const auto member = members_.find(actor);
  // An unknown actor gives the same false as a full table.
  if (member == members_.end()) return false;
  auto& table = member->second.info.properties;
  const auto it = table.find(key);
  const std::size_t old = it == table.end() ? 0 : PropertySize(key, it->second);
  const std::size_t updated = member->second.propertyBytes - old + PropertySize(key, value);
  if (updated > limit) return false;
  member->second.propertyBytes = updated;
  table[key] = value;
  return true;
}

int Room::ViewOwner(int viewId) const {
  const auto it = viewOwners_.find(viewId);
  return it == viewOwners_.end() ? 0 : it->second;
}

void Room::AddInstantiation(int owner, int viewId, protocol::Packet packet) {
  viewOwners_[viewId] = owner;
  // The empty method marks this event as an instantiation, which HoldsBufferedCall relies on to
  // skip it.
  cache_.push_back(CachedEvent{owner, viewId, std::move(packet), {}, {}});
}

void Room::AddBufferedCall(int owner, const protocol::RpcCall& call, protocol::Packet packet) {
  cache_.push_back(CachedEvent{owner, call.viewId, std::move(packet), call.method, call.args});
}

// Walks the whole cache each time; ObjectEventCount is derived from it and costs the same.
std::size_t Room::SceneCallCount() const {
  return static_cast<std::size_t>(
      std::count_if(cache_.begin(), cache_.end(), [](const CachedEvent& event) { return IsSceneView(event.viewId); }));
}

bool Room::HoldsBufferedCall(const protocol::RpcCall& call) const {
  // The sender and the time are left out of the comparison, so the same call from another player
  // counts as held.
  return std::any_of(cache_.begin(), cache_.end(), [&call](const CachedEvent& event) {
    return event.viewId == call.viewId && !event.method.empty() && event.method == call.method &&
           event.args == call.args;
  });
}

void Room::RemoveView(int viewId) {
  viewOwners_.erase(viewId);
  std::erase_if(cache_, [viewId](const CachedEvent& event) { return event.viewId == viewId; });
}

// Leaves out the password, the members' backend ids and the buffered events; a joiner gets those
// events separately.
protocol::JoinedRoom Room::Snapshot(bool created, int localActor) const {
  protocol::JoinedRoom joined;
  joined.created = created;
  joined.name = name_;
  joined.maxPlayers = maxPlayers_;
  joined.isOpen = isOpen_;
  joined.isVisible = isVisible_;
  joined.properties = properties_;
  joined.lobbyProperties = lobbyKeys_;
  joined.localActor = localActor;
  joined.masterActor = master_;
  joined.players.reserve(members_.size());
  for (const auto& [actor, member] : members_) joined.players.push_back(member.info);
  return joined;
}

protocol::RoomInfo Room::LobbyInfo() const {
  protocol::RoomInfo info;
  info.name = name_;
  // Only properties named as lobby keys leave the room this way, and a key without a value is
  // skipped. Of the password, the lobby learns only whether there is one.
  for (const auto& key : lobbyKeys_) {
    if (const auto it = properties_.find(key); it != properties_.end()) info.properties.emplace(key, it->second);
  }
  info.playerCount = static_cast<int>(members_.size());
  info.maxPlayers = maxPlayers_;
  info.isOpen = isOpen_;
  info.isVisible = isVisible_;
  info.hasPassword = !password_.empty();
  return info;
}

}  // namespace tavro::roomd
