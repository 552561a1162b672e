/*
 * Mirrors a character's weapon state from the client that owns it to the others. Events of the
 * weapon manager go out as RPCs only when IsOwner holds, and incoming RPCs reach a manager only
 * through RemoteManager, which is null on the owner, so a given copy either sends or applies.
 * Broadcasts go to the clients present at that moment, so a player who joins later is brought up
 * to date separately by OnPlayerEnteredRoom.
 */
#include "game/combat/weapon_sync.h"

#include <string>

#include "game/combat/weapon_manager.h"
#include "game/items/item.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/realtime_access.h"
#include "platform/engine/game_object.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// The order is a contract with RegisterRpcs, which reads the name at 0 and the skin id at 1. A
// weapon without a skin still sends an empty string, because the receiver ignores the call when
// either argument is absent.
realtime::RpcArgs WeaponArgs(const Weapon& weapon) {
  return {std::string(NameOf(weapon.data->weaponName)), weapon.skin != nullptr ? weapon.skin->serverId : std::string()};
}

}  // namespace

WeaponSync::~WeaponSync() = default;

void WeaponSync::Awake() {
  player_ = gameObject().GetComponent<PlayerNetworkController>();
  manager_ = gameObject().GetComponent<WeaponManager>();
  NetworkView* view = gameObject().GetComponent<NetworkView>();
  if (player_ == nullptr || manager_ == nullptr) return;
  // These two are set before the view check, so a manager on an object with no network view, or
  // with view id 0, still knows its player even though nothing is synchronised.
  manager_->player = player_;
  manager_->needFirstPerson = player_->IsMine();
  if (view == nullptr || view->viewId() == 0) return;

  selected_ = manager_->OnSelectWeapon.Subscribe([this](Weapon* weapon) {
    if (weapon != nullptr && IsOwner())
      player_->PhotonView()->Rpc("PhotonSetWeapon", realtime::RpcTarget::Others, WeaponArgs(*weapon));
  });
  visibility_ = manager_->OnSetVisibility.Subscribe([this](bool visible) {
    if (IsOwner()) player_->PhotonView()->Rpc("PhotonSetWeaponVisibility", realtime::RpcTarget::Others, {visible});
  });
  removedAll_ = manager_->OnRemoveAllWeapons.Subscribe([this] {
    if (IsOwner()) player_->PhotonView()->Rpc("PhotonRemoveAllWeapons", realtime::RpcTarget::Others);
  });
  roleApplied_ = player_->OnSetup.Subscribe([this] {
    const Role* role = player_ ? player_->Role() : nullptr;
    // The manager is checked again here because this runs later, whenever a setup is raised, and
    // the handle may have gone empty since Awake.
    if (role != nullptr && IsOwner() && manager_) manager_->SetupRoleWeapons(*role);
  });
  RegisterRpcs();
  if (auto* client = RealtimeOf(device())) realtimeNotices_ = client->AddCallbackTarget(*this);
}

void WeaponSync::RegisterRpcs() {
  NetworkView& view = *player_->PhotonView();
  view.RegisterRpc("PhotonSetWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const auto* name = RpcArg<std::string>(args, 0);
    const auto* skin = RpcArg<std::string>(args, 1);
    if (name != nullptr && skin != nullptr) PhotonSetWeapon(*name, *skin);
  });
  view.RegisterRpc("PhotonSetWeaponVisibility", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    if (const bool* visible = RpcArg<bool>(args, 0)) PhotonSetWeaponVisibility(*visible);
  });
  view.RegisterRpc("PhotonRemoveAllWeapons",
                   [this](const realtime::RpcArgs&, const realtime::RpcInfo&) { PhotonRemoveAllWeapons(); });
}

void WeaponSync::OnDestroy() { realtimeNotices_.Reset(); }

bool WeaponSync::IsOwner() const { return player_ && player_->IsMine(); }

// Returning null for the owner keeps a received call from changing the manager whose events are
// the source of these messages.
WeaponManager* WeaponSync::RemoteManager() const { return IsOwner() ? nullptr : manager_.Get(); }

void WeaponSync::PhotonSetWeapon(const std::string& weaponName, const std::string& skinId) {
  if (WeaponManager* manager = RemoteManager()) manager->AddWeapon(weaponName, skinId);
}

void WeaponSync::PhotonSetWeaponVisibility(bool visibility) {
  if (WeaponManager* manager = RemoteManager()) manager->SetWeaponVisibility(visibility);
}

void WeaponSync::PhotonRemoveAllWeapons() {
  if (WeaponManager* manager = RemoteManager()) manager->RemoveAllWeapons();
}

void WeaponSync::OnPlayerEnteredRoom(const realtime::Player& newcomer) {
  WeaponManager* manager = manager_.Get();
  if (manager == nullptr || !IsOwner()) return;
  NetworkView& view = *player_->PhotonView();
  // With no weapon in hand only the visibility is sent; otherwise the weapon goes first.
  if (const Weapon* current = manager->CurrentWeapon())
    view.RpcTo("PhotonSetWeapon", newcomer.actorNumber, WeaponArgs(*current));
  view.RpcTo("PhotonSetWeaponVisibility", newcomer.actorNumber, {manager->WeaponVisibility()});
}

}  // namespace tavro::game
