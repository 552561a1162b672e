#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}
namespace tavro::realtime {
struct Player;
struct RpcInfo;
}  // namespace tavro::realtime

namespace tavro::game {

class PlayerNetworkController;

// The hit points of a character on every peer. Damage is decided on the
// attacker's device: a request that passes the match rules there is sent to
// every peer as DoDamage, and each peer applies it to its copy. Only the
// victim's device runs the local death steps, and only the killer's device
// credits the kill and publishes the kill message.
class CharacterHealth : public engine::Component {
 public:
  // Damage received in this life from one attacker (by actor number).
  struct DamageHistory {
    int player = 0;
    float damage = 0.0f;
  };

  // Raised on every copy after it died.
  engine::Event<> OnDie;
  // Raised by UpdateHP; the owner's synchroniser sends it to every copy.
  engine::Event<int> OnUpdateHP;
  // Raised on every copy when a new life starts (SetHP).
  engine::Event<int> OnHealthUpdated;

  // Shown exactly while the player cannot be damaged.
  engine::Handle<engine::GameObject> unkillableHighlighter;
  int respawnsCount = 0;
  int teamToChange = 0;
  // Seconds between the kill pop-up and the respawn.
  int timeBeforeRespawn = 3;

  [[nodiscard]] PlayerNetworkController* playerController() const;

  // ---- queries ----
  // A copy is dead at zero or less (the count never reads below 0).
  [[nodiscard]] bool IsDead() const { return currentHp_ <= 0; }
  [[nodiscard]] int HP() const { return currentHp_; }
  [[nodiscard]] int cashedHp() const { return cashedHp_; }
  [[nodiscard]] bool IsUnkillable() const { return isUnkillable_; }
  // Actor number of who dealt the killing damage.
  [[nodiscard]] std::optional<int> Killer() const { return killer_; }
  [[nodiscard]] const std::string& KillerWeapon() const { return killerWeapon_; }
  [[nodiscard]] float RespawnTime() const { return static_cast<float>(timeBeforeRespawn); }
  [[nodiscard]] const std::vector<DamageHistory>& damageHistory() const { return damageHistory_; }
  [[nodiscard]] int supportId() const { return supportId_; }

  // The local player may damage this character now.
  [[nodiscard]] bool CanDamage() const;
  // The remote `damager` may damage the local player (this character) now.
  [[nodiscard]] bool CanDamage(const PlayerNetworkController& damager) const;
  // Picks the assisting attacker into supportId; whether there is one.
  bool HaveSupport();

  // ---- damage requests: each sends DoDamage to every peer when the rules allow ----
  // A props-mode hit by the local player, named "kill".
  void TotalDamage(int damage);
  void TotalDamage(int damage, const realtime::Player& player, const std::string& weapon);
  // The remote `damager` hurts the local player (scene catchers).
  void TotalDamage(int damage, const PlayerNetworkController& damager, const std::string& weapon);
  void TotalDamage(int damage, const std::string& weapon);
  // A scene trap hurts the local player (this character), named as its own
  // damager: the round's damage rules apply, the team test does not, as a
  // trap belongs to no team. (TotalDamage refuses the local player's own object.)
  void TrapDamage(int damage, const std::string& weapon);

  // Applies one damage to this copy (the DoDamage handler, after the checks).
  void DoDamage(int damage, int damagerActor, const std::string& weapon);
  // Damage to this copy only, by the local player as "fall"; never sent.
  void LocalDamage(int damage);

  // A new life: full health `count`, empty history.
  void SetHP(int count);
  // Raises OnUpdateHP; on the owner every copy then runs SetHP(hp).
  void UpdateHP(int hp);
  void SetUnkillable(bool state);
  void PhotonSetUnkillable(bool state);
  // Almost no movement for 5 s.
  void StartSlopePlayer();

  void ClearDamageHistory() { damageHistory_.clear(); }
  void AddDamageHistory(int damagerActor, float damage);

  // The character dies by killerActor's weapon (none for no killer): the
  // death steps of this copy, as when damage brings it to zero.
  void Die(std::optional<int> killerActor, std::string weapon);

 private:
  void Awake() override;

  void SendDamage(int damage, int damagerActor, const std::string& weapon);
  // The DoDamage handler: refuses a call no play could produce.
  void ReceiveDamage(int damage, int damagerActor, const std::string& weapon, const realtime::RpcInfo& info);
  // Why a received DoDamage is one no play could produce; none when it is not.
  [[nodiscard]] std::optional<std::string> RefusalOf(int damage, const std::string& weapon, int senderActor) const;
  // This copy died: records the killer, runs the local death steps or the
  // kill credit, publishes the kill message and raises OnDie.
  void ProcessDeath(std::optional<int> killerActor, std::string weapon);
  void LocalDeathSteps();
  void CreditKill();
  void PublishKillMessage();

  engine::Handle<PlayerNetworkController> playerController_;
  int currentHp_ = 0;
  int cashedHp_ = 0;
  bool isUnkillable_ = false;
  std::optional<int> killer_;
  std::string killerWeapon_;
  std::vector<DamageHistory> damageHistory_;
  int supportId_ = -1;
};

}  // namespace tavro::game
