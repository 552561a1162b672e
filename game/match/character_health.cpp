/*
 * Keeps one copy's hit points: asks for damage over the network, judges and applies what arrives,
 * and carries out death and rebirth. A networked request passes the match rules, goes out as a
 * DoDamage call, and changes hit points only when ReceiveDamage has accepted that call.
 * LocalDamage and Die skip the network and these checks and act on this copy alone. Damage that
 * reaches zero ends in ProcessDeath, which splits the work between the victim's device and the
 * killer's. SetHP begins the next life and empties the damage history from which the kill message
 * picks its assisting player.
 */
#include "game/match/character_health.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/match/damage_ceiling.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_event_log.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/trigger_handler.h"
#include "game/match/weapons_view.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/movement/my_character.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

constexpr std::string_view kPropsHitWeapon = "kill";
// LocalDamage applies this name directly, because RefusalOf turns away a received call that
// carries it.
constexpr std::string_view kFallWeapon = "fall";
constexpr float kSlopeFactor = 0.01f;
constexpr float kSlopeSeconds = 5.0f;

// A missing character or role counts as team 0. Under DisableDamageOnSameTeams two characters
// without roles therefore share a team and cannot hurt each other.
int RoleTeam(const PlayerNetworkController* character) {
  return character != nullptr && character->Role() != nullptr ? character->Role()->Team() : 0;
}

// What RulesAllow compares a trap's victim's team with: no team of a role.
constexpr int kNoTeamOfTraps = -1;

// The round phase and the mode's damage switch allow damage between a victim
// and an attacker of these role teams.

bool RulesAllow(const GameController& controller, int victimTeam, int attackerTeam) {
  const GameMode* mode = controller.GameMode();
  if (mode == nullptr) return false;
  const GameSettings& settings = mode->Settings();
  // The round phase is tested before the damage mode, so even EnableDamage allows nothing before
  // or after the round unless the matching setting is on.
  if (controller.RoundState() == RoundState::BeforeRound && !settings.EnabelDamageBeforeRound()) return false;
  if (controller.RoundState() == RoundState::EndRound && !settings.EnableDamageAfterRound()) return false;
  switch (settings.HowDamageWork()) {
    case HowDamageWork::DisableDamage: return false;
    case HowDamageWork::EnableDamage: return true;
    // With victim team 2, an attacker of team 2 is refused and one of team 1 is allowed. A trap
    // passes -1, which differs from 2, so it is allowed as well.
    case HowDamageWork::DisableDamageOnSameTeams: return victimTeam != attackerTeam;
  }
  // Reached only by a value outside the listed modes; it then denies damage.
  return false;
}

// Gives None when there is no controller or mode. PublishKillMessage relies on this: once the
// result is something else, the controller is known to exist.
KillMessageType KillMessageTypeOf(const GameController* controller) {
  return controller != nullptr && controller->GameMode() != nullptr
             ? controller->GameMode()->Settings().KillMessageType()
             : KillMessageType::None;
}

// Searches the controller's players by owning actor number; null when that actor has no character,
// which callers must check.
PlayerNetworkController* CharacterOf(const GameController& controller, int actor) {
  for (PlayerNetworkController* character : controller.Players()) {
    if (character->OwnerActor() == actor) return character;
  }
  return nullptr;
}

// Whether `actor`'s character carries a catcher that deals at least `damage`.
bool CatcherOfActorDeals(const GameController& controller, int actor, int damage) {
  const PlayerNetworkController* character = CharacterOf(controller, actor);
  if (character == nullptr) return false;
  for (const TriggerHandler* handler : character->gameObject().GetComponentsInChildren<TriggerHandler>(true)) {
    // The handler's id serves as the catcher's damage limit: with id 50 an amount of 50 matches
    // and 51 does not. One sufficient catcher is enough.
    if (handler->triggerState == TriggerHandler::State::Catcher && damage <= handler->id) return true;
  }
  return false;
}

}  // namespace

void CharacterHealth::Awake() {
  playerController_ = gameObject().GetComponent<PlayerNetworkController>();
  NetworkView* view = gameObject().GetComponent<NetworkView>();
  // Without a view, or with view id 0, no handlers are registered, so this copy takes no damage
  // calls through here.
  if (view == nullptr || view->viewId() == 0) return;
  view->RegisterRpc("DoDamage", [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
    const int* damage = RpcArg<int>(args, 0);
    const auto* damager = RpcArg<protocol::PlayerRef>(args, 1);
    const auto* weapon = RpcArg<std::string>(args, 2);
    // All three arguments are checked before any is read, so a malformed call is logged and
    // dropped whole and never partly applied.
    if (damage == nullptr || damager == nullptr || weapon == nullptr) {
      spdlog::warn("{}: DoDamage from actor {} with malformed arguments dropped", device().name(), info.sender);
      return;
    }
    ReceiveDamage(*damage, damager->actorNumber, *weapon, info);
  });
  view->RegisterRpc("PhotonSetUnkillable", [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
    // Only the owner protects its character; anyone else could make a player immortal.
    const PlayerNetworkController* character = playerController();
    if (character == nullptr || info.sender != character->OwnerActor()) {
      spdlog::warn("{}: PhotonSetUnkillable from actor {}, who does not own the character, ignored", device().name(),
                   info.sender);
      return;
    }
    // A call without a bool argument leaves the current state as it was.
    if (const bool* state = RpcArg<bool>(args, 0)) PhotonSetUnkillable(*state);
  });
}

// Prefers the handle cached in Awake and looks the component up again when that handle yields
// nothing, for instance before Awake has run. The result can still be null.
PlayerNetworkController* CharacterHealth::playerController() const {
  if (auto* cached = playerController_.Get()) return cached;
  return gameObject().GetComponent<PlayerNetworkController>();
}

// ---------------------------------------------------------------- rules

bool CharacterHealth::CanDamage() const {
  // The test runs on the attacker's device, so the local player's role supplies the attacking
  // team. The local player's own character is refused; TrapDamage and the overload with a damager
  // cover that case.
  const PlayerNetworkController* victim = playerController();
  if (victim == nullptr || victim->IsMine() || IsDead() || isUnkillable_) return false;
  const GameController* controller = GameController::Instance();
  if (controller == nullptr) return false;
  return RulesAllow(*controller, RoleTeam(victim), RoleTeam(controller->Player()));
}

bool CharacterHealth::CanDamage(const PlayerNetworkController& damager) const {
  // Here the roles are reversed: the local player is the victim, and its team is read from the
  // controller instead of from this component. The answer is therefore meaningful only on the
  // local player's own character.
  if (damager.IsMine() || IsDead() || isUnkillable_) return false;
  const GameController* controller = GameController::Instance();
  if (controller == nullptr) return false;
  return RulesAllow(*controller, RoleTeam(controller->Player()), RoleTeam(&damager));
}

bool CharacterHealth::HaveSupport() {
  // Integer division rounds the half down: full health 100 gives 50 and 75 gives 37. An attacker
  // who dealt exactly the threshold qualifies.
  const float threshold = static_cast<float>(cashedHp_ / 2);
  supportId_ = -1;
  for (int index = 0; index < static_cast<int>(damageHistory_.size()); ++index) {
    const float damage = damageHistory_[index].damage;
    if (damage < threshold) continue;
    // Only a strictly larger amount replaces the pick, so the earlier attacker wins a tie. With
    // full health 100 and a history of 40, 60, 60, the first is skipped and index 1 is chosen. The
    // killer is in the history too and can be the one picked.
    if (supportId_ == -1 || damage > damageHistory_[supportId_].damage) supportId_ = index;
  }
  return supportId_ != -1;
}

// ---------------------------------------------------------------- requests

void CharacterHealth::TotalDamage(int damage) {
  // The rules are tested before sending, and nothing is subtracted here; the hit points change
  // when the DoDamage call is handled.
  if (!CanDamage()) return;
  if (const auto* client = RealtimeOf(device())) {
    SendDamage(damage, client->LocalPlayer().actorNumber, std::string(kPropsHitWeapon));
  }
}

void CharacterHealth::TotalDamage(int damage, const realtime::Player& player, const std::string& weapon) {
  if (!CanDamage()) return;
  SendDamage(damage, player.actorNumber, weapon);
}

void CharacterHealth::TotalDamage(int damage, const PlayerNetworkController& damager, const std::string& weapon) {
  // The victim's device sends this call but names the remote damager. ReceiveDamage accepts such a
  // mismatch only when the sender owns this character and the damager carries a catcher that deals
  // at least this amount.
  if (!CanDamage(damager)) return;
  SendDamage(damage, damager.OwnerActor(), weapon);
}

void CharacterHealth::TotalDamage(int damage, const std::string& weapon) {
  if (!CanDamage()) return;
  if (const auto* client = RealtimeOf(device())) SendDamage(damage, client->LocalPlayer().actorNumber, weapon);
}

void CharacterHealth::TrapDamage(int damage, const std::string& weapon) {
  const PlayerNetworkController* victim = playerController();
  // The ownership test is the opposite of CanDamage's: only the device that owns the victim may go
  // on, so one trap hit is not requested by several peers.
  if (victim == nullptr || !victim->IsMine() || IsDead() || isUnkillable_) return;
  const GameController* controller = GameController::Instance();
  if (controller == nullptr || !RulesAllow(*controller, RoleTeam(victim), kNoTeamOfTraps)) return;
  // Naming the local player makes source and sender the same actor, which satisfies the source
  // check in ReceiveDamage.
  if (const auto* client = RealtimeOf(device())) SendDamage(damage, client->LocalPlayer().actorNumber, weapon);
}

void CharacterHealth::SendDamage(int damage, int damagerActor, const std::string& weapon) {
  // The call travels on the victim's own view, so it reaches the copies of this same character on
  // the peers. Without a character or view the request is dropped silently.
  PlayerNetworkController* character = playerController();
  if (character == nullptr || character->PhotonView() == nullptr) return;
  character->PhotonView()->Rpc("DoDamage", realtime::RpcTarget::All,
                               {damage, protocol::PlayerRef{damagerActor}, weapon});
}

void CharacterHealth::LocalDamage(int damage) {
  if (const auto* client = RealtimeOf(device())) {
    // Goes straight to DoDamage, so neither the round rules nor the unkillable state are
    // consulted, and the other copies are not told.
    DoDamage(damage, client->LocalPlayer().actorNumber, std::string(kFallWeapon));
  }
}

// ---------------------------------------------------------------- receiving

void CharacterHealth::ReceiveDamage(int damage, int damagerActor, const std::string& weapon,
                                    const realtime::RpcInfo& info) {
  // The general checks come first; the source check below runs only when they found nothing, so
  // the first reason is the one logged.
  std::optional<std::string> refusal = RefusalOf(damage, weapon, info.sender);
  // Damage is only ever sent by the one who deals it, so a call naming
  // somebody else would credit that player with a hit or a kill it never made;
  // only a victim hurting itself in the name of the player whose catcher
  // caught it, by no more than that catcher deals, names another player.
  if (!refusal && damagerActor != info.sender) {
    const PlayerNetworkController* self = playerController();
    const GameController* controller = GameController::Instance();
    // The exception for a foreign damager needs the sender to own this very character. If actor 4
    // is caught by actor 7, actor 4 may send damage naming 7 for its own character, but not for
    // actor 5's.
    const bool ownCharacter = self != nullptr && self->OwnerActor() == info.sender;
    if (!ownCharacter || controller == nullptr || !CatcherOfActorDeals(*controller, damagerActor, damage)) {
      refusal = "it names another player as the damage's source";
    }
  }
  if (refusal) {
    const PlayerNetworkController* victim = playerController();
    spdlog::warn("{}: DoDamage refused: sender actor {}, victim actor {}, amount {}, weapon \"{}\": {}",
                 device().name(), info.sender, victim != nullptr ? victim->OwnerActor() : 0, damage, weapon, *refusal);
    return;
  }
  DoDamage(damage, damagerActor, weapon);
}

// The attacker decides hits, but no play sends negative damage, fall damage
// (only ever applied locally), more than the sender's damage sources can
// deal, damage from a sender who is not playing, damage to someone who is
// not in the room, or a hit the mode's rules never allow.
std::optional<std::string> CharacterHealth::RefusalOf(int damage, const std::string& weapon, int senderActor) const {
  const auto* client = RealtimeOf(device());
  const GameController* controller = GameController::Instance();
  const PlayerNetworkController* victim = playerController();
  // These three pointers are used without further tests below, so this check has to stay first.
  if (client == nullptr || controller == nullptr || victim == nullptr) return "no match is running";
  // Zero is let through. A negative amount must stop here, because DoDamage subtracts it and would
  // raise the hit points.
  if (damage < 0) return "negative damage";
  if (weapon == kFallWeapon) return "fall damage is never sent";
  if (victim->Owner() == nullptr) return "the victim is not in the room";
  const realtime::Player* sender = client->GetPlayer(senderActor);
  if (sender == nullptr) return "the sender is not in the room";
  const PlayerNetworkController* senderCharacter = CharacterOf(*controller, senderActor);
  if (senderCharacter == nullptr) return "the sender has no character";
  // Every peer must reach the same verdict, so a remote sender counts as dead
  // by its own "isDead" announcement, which reaches everyone in the order of
  // its calls. Its copy's hit points would not do: a peer that just killed it
  // applies that kill before the sender's earlier shots arrive. The local
  // player's own calls are judged when they are sent, by its own copy.
  const CharacterHealth* senderHealth = senderCharacter->Health();
  // A local sender without a health component counts as dead and is refused.
  const bool senderDead = sender->isLocal ? senderHealth == nullptr || senderHealth->IsDead() : Props::IsDead(*sender);
  if (senderDead) return "the sender is dead";
  // The local player's own team write may not be announced yet.
  const int senderTeam = sender->isLocal ? controller->OwnProperties().Team() : Props::Team(*sender);
  if (senderTeam == 0) return "the sender is spectating";
  // The limit depends on the weapon and on whether the sender hits its own character, which is the
  // case for trap and catcher calls. An empty result means no source matches; otherwise, with a
  // limit of 40, an amount of 40 passes and 41 is refused.
  const std::optional<int> ceiling =
      DamageCeiling::Of(device()).MaxHit(*senderCharacter, weapon, victim->OwnerActor() == senderActor);
  if (!ceiling) return "no damage source of the sender deals it";
  if (damage > *ceiling) return "more than the sender can deal in one hit (" + std::to_string(*ceiling) + ")";
  if (const GameMode* mode = controller->GameMode()) {
    // The mode has its say last, when both characters are known to exist and the amount is within
    // the limit.
    if (auto refusal = mode->RefusalOfHit(*victim, *senderCharacter)) return refusal;
  }
  return std::nullopt;
}

void CharacterHealth::DoDamage(int damage, int damagerActor, const std::string& weapon) {
  // A dead copy ignores further damage, so late hits cannot run the death steps twice in one life.
  if (IsDead()) return;
  // The subtraction is done in 64 bits so that extreme amounts cannot overflow an int, and the
  // result is then clamped. With 30 hit points and 50 damage, left is -20 and currentHp_ becomes
  // 0.
  const std::int64_t left = std::int64_t{currentHp_} - damage;
  currentHp_ = static_cast<int>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<int>::max()));
  // The full amount is recorded, including any part beyond the remaining hit points. This must
  // precede ProcessDeath, so that the killing hit counts when HaveSupport picks an assistant.
  AddDamageHistory(damagerActor, static_cast<float>(damage));

  PlayerNetworkController* victim = playerController();
  const auto* client = RealtimeOf(device());
  const int localActor = client != nullptr ? client->LocalPlayer().actorNumber : 0;
  LogMatchEvent("damage", {{"victim", victim != nullptr ? victim->OwnerActor() : 0},
                           {"amount", damage},
                           {"weapon", weapon},
                           {"by", damagerActor}});

  GameController* controller = GameController::Instance();
  // The Simple message type also drops the pain screen and the damage pop-ups; the victim's health
  // display is updated regardless.
  const bool simple = KillMessageTypeOf(controller) == KillMessageType::Simple;
  const bool mine = victim != nullptr && victim->IsMine();
  if (mine) {
    if (auto* parts = controller != nullptr ? controller->SubControllers() : nullptr) {
      if (!simple) parts->ActivePainScreen();
      parts->UpdateHealthUI(std::to_string(currentHp_));
    }
  } else if (damagerActor == localActor && !simple) {
    if (auto* weapons = device().Find<WeaponsView>()) weapons->SendDamagePopup(std::to_string(damage));
  }

  // The copy was alive on entry, so being dead here means that this hit was the fatal one.
  if (!IsDead()) return;
  ProcessDeath(damagerActor, weapon);
}

// ---------------------------------------------------------------- death

void CharacterHealth::Die(std::optional<int> killerActor, std::string weapon) {
  if (IsDead()) return;
  // Set before ProcessDeath so that IsDead already holds for everything it calls; a nested Die or
  // DoDamage then returns at once. No history entry is added.
  currentHp_ = 0;
  ProcessDeath(killerActor, std::move(weapon));
}

void CharacterHealth::ProcessDeath(std::optional<int> killerActor, std::string weapon) {
  // Killer and weapon are stored first because the death log, the kill message and OnDie listeners
  // can read them.
  killer_ = killerActor;
  killerWeapon_ = std::move(weapon);
  PlayerNetworkController* victim = playerController();
  const auto* client = RealtimeOf(device());
  // An empty killer never equals an actor number, so a death without a killer brings no credit and
  // no message.
  const bool byLocalPlayer = client != nullptr && killer_ == client->LocalPlayer().actorNumber;
  if (victim != nullptr && victim->IsMine()) {
    LocalDeathSteps();
  } else if (byLocalPlayer) {
    CreditKill();
  }
  if (byLocalPlayer) PublishKillMessage();
  // Raised last, after the death steps, credit and message of this device are done.
  OnDie.Raise();
}

void CharacterHealth::LocalDeathSteps() {
  PlayerNetworkController* victim = playerController();
  if (victim != nullptr) victim->AllowControlPlayer(false);
  LogMatchEvent("death", {{"killer", killer_.value_or(0)}, {"weapon", killerWeapon_}});
  if (auto* client = RealtimeOf(device()); client != nullptr && client->InRoom()) {
    // Other peers judge this player by this announcement: RefusalOf reads it for remote senders
    // and refuses their damage while it is set. Room properties are written only while in a room.
    Props::SetIsDead(client->LocalPlayer(), true);
    Props::AddDeath(client->LocalPlayer());
  }
  if (auto* weapons = device().Find<WeaponsView>()) {
    weapons->ActivateWeaponUI(false);
    weapons->ActiveCrosshair(false);
  }
  GameController* controller = GameController::Instance();
  // Control, properties and weapon display are already dealt with by now; only the steps that need
  // the controller are skipped.
  if (controller == nullptr) return;
  if (auto* parts = controller->SubControllers()) parts->SetVoiceActive(false);
  controller->WhatToDoAfterDeath();
  if (auto* mode = controller->GameMode()) mode->PlayerDead();
}

void CharacterHealth::CreditKill() {
  GameController* controller = GameController::Instance();
  // Kills can follow each other faster than the service announces the
  // count, so each one counts on from this client's own last write.
  if (auto* client = RealtimeOf(device()); client != nullptr && client->InRoom() && controller != nullptr) {
    OwnPlayerProperties& own = controller->OwnProperties();
    own.Write(Props::KILLS, std::int32_t{own.Int(Props::KILLS) + 1});
  }
  PlayerNetworkController* victim = playerController();
  if (controller != nullptr && victim != nullptr) {
    // Tells the mode on the killer's device about the kill, while the victim's device reports the
    // death through PlayerDead.
    if (auto* mode = controller->GameMode()) mode->KillPlayer(*victim);
  }
}

void CharacterHealth::PublishKillMessage() {
  GameController* controller = GameController::Instance();
  const auto* client = RealtimeOf(device());
  if (KillMessageTypeOf(controller) == KillMessageType::None || client == nullptr) return;
  // Dereferencing the controller is sound here, since a null one would have given None above.
  MatchSubControllers* parts = controller->SubControllers();
  PlayerNetworkController* victim = playerController();
  if (parts == nullptr || victim == nullptr) return;
  const std::string localName = Props::ShownName(client->LocalPlayer());
  // This runs only when the local player is the recorded killer, so an own victim means a
  // self-inflicted death. Falls and traps both name the local player and so share this text.
  if (victim->IsMine()) {
    parts->OnSendUIStatus(localName + " fell down", false);
    return;
  }
  std::string support;
  // HaveSupport has to run first: it sets supportId_, which is -1 and no valid index when it
  // returns false. If the largest share belongs to the killer, nobody is named as assisting.
  if (HaveSupport() && damageHistory_[supportId_].player != client->LocalPlayer().actorNumber) {
    // An assisting player who has left is named by nobody.
    if (const realtime::Player* helper = client->GetPlayer(damageHistory_[supportId_].player))
      support = Props::ShownName(*helper);
  }
  parts->SendKillStatus(localName, victim->gameObject().name(), killerWeapon_, support);
}

// ---------------------------------------------------------------- life

void CharacterHealth::SetHP(int count) {
  // The pick is an index into the history, so both are reset together. Old damage would otherwise
  // count towards an assist in the new life.
  damageHistory_.clear();
  supportId_ = -1;
  // cashedHp_ keeps the full health of this life while currentHp_ falls. After SetHP(150) and a
  // hit of 60 they are 150 and 90, and the assist threshold remains 75.
  currentHp_ = cashedHp_ = count;
  PlayerNetworkController* character = playerController();
  if (character != nullptr && character->IsMine()) {
    if (auto* controller = GameController::Instance()) {
      if (auto* parts = controller->SubControllers()) parts->UpdateHealthUI(std::to_string(currentHp_));
    }
    if (auto* client = RealtimeOf(device()); client != nullptr && client->InRoom()) {
      // Withdraws the announcement made at death; until then other peers refuse this player's
      // damage as coming from a dead sender.
      Props::SetIsDead(client->LocalPlayer(), false);
    }
  }
  // Raised after both counts are set, so listeners read the values of the new life.
  OnHealthUpdated.Raise(count);
}

void CharacterHealth::UpdateHP(int hp) { OnUpdateHP.Raise(hp); }

// Only sends; isUnkillable_ changes in the handler. The handler ignores senders who do not own the
// character, so the call works only on the owner's device.
void CharacterHealth::SetUnkillable(bool state) {
  PlayerNetworkController* character = playerController();
  if (character == nullptr || character->PhotonView() == nullptr) return;
  character->PhotonView()->Rpc("PhotonSetUnkillable", realtime::RpcTarget::All, {state});
}

void CharacterHealth::PhotonSetUnkillable(bool state) {
  isUnkillable_ = state;
  if (auto* highlighter = unkillableHighlighter.Get()) highlighter->SetActive(state);
}

void CharacterHealth::StartSlopePlayer() {
  PlayerNetworkController* character = playerController();
  movement::MyCharacter* movement = character != nullptr ? character->Movement() : nullptr;
  if (movement == nullptr) return;
  movement->SetSpeedFactor(kSlopeFactor);
  // The delayed step holds a handle instead of the raw pointer, because the character may be gone
  // after five seconds. The factor goes back to 1, not to whatever it was before.
  device().Delay(kSlopeSeconds, [target = engine::Handle<movement::MyCharacter>(movement)] {
    if (auto* live = target.Get()) live->SetSpeedFactor(1.0f);
  });
}

void CharacterHealth::AddDamageHistory(int damagerActor, float damage) {
  // Hits from one actor are summed: 20 and then 15 from actor 3 make a single entry of 35. New
  // attackers are appended, so the indices of earlier entries, and with them supportId_, stay
  // valid.
  const auto entry = std::find_if(damageHistory_.begin(), damageHistory_.end(),
                                  [damagerActor](const DamageHistory& e) { return e.player == damagerActor; });
  if (entry != damageHistory_.end()) {
    entry->damage += damage;
  } else {
    damageHistory_.push_back({damagerActor, damage});
  }
}

}  // namespace tavro::game
