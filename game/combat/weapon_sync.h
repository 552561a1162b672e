#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::game {

class PlayerNetworkController;
class WeaponManager;

// Keeps the remote copies of a character holding what its owner holds: the
// owner's weapon manager events become PhotonSetWeapon,
// PhotonSetWeaponVisibility and PhotonRemoveAllWeapons to the others, a
// newcomer gets the current weapon and its visibility addressed to it alone,
// and each role the owner takes gives it that role's weapons. Handlers act
// only on remote copies.
class WeaponSync : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  ~WeaponSync() override;

  void PhotonSetWeapon(const std::string& weaponName, const std::string& skinId);
  void PhotonSetWeaponVisibility(bool visibility);
  void PhotonRemoveAllWeapons();

 private:
  void Awake() override;
  void OnDestroy() override;
  void OnPlayerEnteredRoom(const realtime::Player& newcomer) override;

  [[nodiscard]] bool IsOwner() const;
  [[nodiscard]] WeaponManager* RemoteManager() const;
  void RegisterRpcs();

  engine::Handle<PlayerNetworkController> player_;
  engine::Handle<WeaponManager> manager_;
  engine::Subscription selected_;
  engine::Subscription visibility_;
  engine::Subscription removedAll_;
  engine::Subscription roleApplied_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
