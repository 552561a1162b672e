/*
 * Runs the murder rules on each device: false identities, evidence, dropped guns, the disguise and
 * the penalty for killing an innocent. Hooks and HUD buttons act on the local player; changes to
 * evidence and guns go out as RPCs, whose handlers update evidenceObject_ and dropedWeapons_.
 * Calls address these lists by index, so entries are switched off and reused, and the lists are
 * emptied only in Init. UpdateMurder follows the player's look and stores the ids and identity
 * that the buttons use later. The templates must be registered before objects are made from them,
 * and Init must run before calls arrive.
 */
#include "game/modes/murder_mode.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/combat/auto_shooting_controller.h"
#include "game/combat/weapon_manager.h"
#include "game/hud/hud_frame.h"
#include "game/hud/input_view_controller.h"
#include "game/hud/status_controller.h"
#include "game/items/weapon_data.h"
#include "game/match/character_custom_data.h"
#include "game/match/character_health.h"
#include "game/match/color_type_converter.h"
#include "game/match/game_controller.h"
#include "game/match/map_settings.h"
#include "game/match/match_event_log.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_network_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/spectator_ui.h"
#include "game/modes/evidence_settings.h"
#include "game/modes/local_match.h"
#include "game/modes/look_ray.h"
#include "game/modes/mode_assets.h"
#include "game/modes/murder_dropped_gun.h"
#include "game/modes/murder_hud.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

// Compared with Role::teamId and used to look up the team colour for kill messages, so both
// numbers must match the team ids in the game settings.
constexpr int kMurdererTeam = 2;
constexpr int kInnocentTeam = 1;
// Compared with Role::name as exact text; a role whose name differs even in case is treated as
// neither.
constexpr std::string_view kDetective = "Detective";
constexpr std::string_view kBystander = "Bystander";
// Names under which routines are started on the HUD. OnKillPlayer needs its name again to stop a
// penalty that is still running.
constexpr std::string_view kRoutinePunishment = "OnKillBystander";
constexpr std::string_view kRoutineDeathSpectator = "SetDeathSpectator";
// Used twice in DropWeapon, once upwards and once forwards, so that a gun starts clear of the
// ground and of the body.
constexpr float kDropOffset = 0.5f;
// Two guns per seat of the largest room lie in the world at most.
constexpr std::size_t kMaxDroppedGuns = 20;
constexpr glm::vec3 kWorldUp{0.0f, 1.0f, 0.0f};

// Throws while the mode is being constructed, so no instance exists without its tunables and the
// methods can read murder_ unchecked.
const MurderAssets& MurderTunables(const std::shared_ptr<const ModeAssets>& assets) {
  if (!assets || !assets->murder) throw std::invalid_argument("the murder rules need the murder tunables");
  return *assets->murder;
}

// An int of the player's owner: the local player's own pending writes first.
std::optional<int> OwnerInt(const PlayerNetworkController& player, std::string_view key) {
  // Gives no value only when there is no controller or no owner. For a remote owner, a property
  // that is unset or not an int gives 0, which SetupPlayer then takes as the first entry of a
  // list.
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return std::nullopt;
  if (player.IsMine()) return controller->OwnProperties().Int(key);
  const realtime::Player* owner = player.Owner();
  if (owner == nullptr) return std::nullopt;
  const auto value = Props::Get(*owner, key, std::nullopt);
  const auto* number = value ? std::get_if<std::int32_t>(&*value) : nullptr;
  return number != nullptr ? std::optional<int>(*number) : std::optional<int>(0);
}

// A player without a health component counts as alive.
bool IsDead(const PlayerNetworkController& player) {
  const CharacterHealth* health = player.Health();
  return health != nullptr && health->IsDead();
}

}  // namespace

// The tunables are read from the member assets_, because the parameter of the same meaning has
// already been moved from. Members are initialised in the order of their declaration, so assets_
// must stay declared before murder_.
MurderMode::MurderMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets)
    : GameMode(std::move(settings)), assets_(std::move(assets)), murder_(MurderTunables(assets_)) {}

MurderMode::~MurderMode() {
  // The routines run on the HUD, which may outlive this match's rules by a frame.
  if (MurderHUD* hud = murderHUD_.Get()) hud->StopAllRoutines();
}

// Has to run before the first evidence object or dropped gun is instantiated, since both are made
// by template name.
void MurderMode::RegisterTemplates(engine::Device& device) {
  MurderHUD::RegisterTemplate(device, std::string(kHudTemplate));
  EvidenceSettings::RegisterTemplate(device);
  RegisterMurderDroppedGunTemplate(device, std::string(kDroppedGunTemplate));
}

// ---------------------------------------------------------------- hooks

void MurderMode::Init() {
  // The HUD comes first because the bindings below need its buttons. The lists are emptied so that
  // ids start again from 0, in step with the names given to new guns.
  murderHUD_ = CreateHUD<MurderHUD>();
  evidenceObject_.clear();
  dropedWeapons_.clear();
  buttons_.clear();
  if (MurderHUD* hud = murderHUD_.Get()) {
    // Skips a missing button and keeps the subscription in buttons_. The handler runs on this
    // object, so the subscription must not outlast it.
    const auto bind = [this](engine::Button* button, void (MurderMode::*handler)()) {
      if (button != nullptr) buttons_.push_back(button->onClick.Subscribe([this, handler] { (this->*handler)(); }));
    };
    bind(hud->PickUpButton(), &MurderMode::PickUpEvidence);
    // PickUpWeapon has two overloads; the cast picks the one without an argument, which uses the
    // gun id stored by UpdateMurder.
    bind(hud->PickUpWeaponButton(), static_cast<void (MurderMode::*)()>(&MurderMode::PickUpWeapon));
    bind(hud->DressingUpButton(), &MurderMode::DressingUp);
    bind(hud->ShowHideWeaponButton(), &MurderMode::ShowHideWeaponButton);
  }
  RegisterRpcs();
}

void MurderMode::RegisterRpcs() {
  // The names must match the strings passed to Rpc elsewhere in the mode. Each handler tests its
  // arguments first, so a call with a missing or differently typed argument is dropped without
  // touching any state.
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  NetworkView& view = controller->View();
  view.RegisterRpc("PhotonSpawnEvidenceObject", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const int* id = RpcArg<int>(args, 0);
    const int* pose = RpcArg<int>(args, 1);
    if (id != nullptr && pose != nullptr) PhotonSpawnEvidenceObject(*id, *pose);
  });
  view.RegisterRpc("PhotonResetAllWeapons", [this](const realtime::RpcArgs&, const realtime::RpcInfo& info) {
    // Only the master starts rounds; anyone else clearing the guns is refused.
    if (FromMaster(info, "PhotonResetAllWeapons")) PhotonResetAllWeapons();
  });
  view.RegisterRpc("PhotonDropWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const auto* position = RpcArg<glm::vec3>(args, 0);
    const auto* rotation = RpcArg<glm::quat>(args, 1);
    const auto* dropVector = RpcArg<glm::vec3>(args, 2);
    if (position != nullptr && rotation != nullptr && dropVector != nullptr) {
      PhotonDropWeapon(*position, *rotation, *dropVector);
    }
  });
  view.RegisterRpc("PhotonDisableDropedWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    if (const int* id = RpcArg<int>(args, 0)) PhotonDisableDropedWeapon(*id);
  });
}

void MurderMode::Update() { UpdateMurder(); }

// Runs on the master client alone, so that all identities come from one draw. Names and colours
// come from two separate lists, so a name is not tied to a colour.
void MurderMode::DivideTeams() {
  GameController* controller = GameController::Instance();
  auto* client = controller != nullptr ? RealtimeOf(controller->device()) : nullptr;
  if (client == nullptr || !client->IsMasterClient()) return;
  const auto players = client->PlayerList();
  const std::vector<int> subNames = controller->GetRandomList(kSubNamesCount);
  const std::vector<int> colors = controller->GetRandomList(static_cast<int>(murder_.fakeColors.size()));
  for (std::size_t i = 0; i < players.size(); ++i) {
    // The index wraps round when there are more players than entries. With 8 colours, player 8
    // gets colors[8 % 8], the same colour as player 0; names repeat in the same way after their
    // own list ends.
    const int subName = subNames[i % subNames.size()];
    const int color = colors[i % colors.size()];
    // The local player's values go through OwnProperties because that is where OwnerInt reads them
    // for the local player, including writes still pending.
    if (players[i]->isLocal) {
      controller->OwnProperties().Write(Props::SUB_NAME, std::int32_t{subName});
      controller->OwnProperties().Write(Props::COLOR_ID, std::int32_t{color});
    } else {
      Props::SetSubName(*players[i], subName);
      Props::SetColorId(*players[i], color);
    }
  }
}

// Copies the identity from the owner's properties onto the character. It only reads properties, so
// whoever changes an identity must write them first, as DivideTeams and DressingUp do.
void MurderMode::SetupPlayer(PlayerNetworkController& player) {
  auto* data = player.gameObject().GetComponent<CharacterCustomData>();
  if (data == nullptr) return;
  const std::optional<int> color = OwnerInt(player, Props::COLOR_ID);
  const std::optional<int> subName = OwnerInt(player, Props::SUB_NAME);
  // A peer's property names an index into our palette and name list; one
  // outside them leaves the copy as it was.
  if (color && ValidColorId(*color)) {
    data->SetColorId(*color);
    data->SetColor(GetFakeColor(*color));
  }
  if (subName && *subName >= 0 && *subName < kSubNamesCount) {
    data->SetSubNameId(*subName);
    data->SetSubName(GetSubName(*subName));
  }
}

void MurderMode::PlayerCreated() { OnPlayerCreatedMurder(); }

void MurderMode::StartRound() {
  // Identities are drawn at division, as the round starts; a player whose
  // role stays the same is not set up again, so every owner presents its
  // new identity here and tells the others.
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  if (local == nullptr) return;
  SetupPlayer(*local);
  if (auto* data = local->gameObject().GetComponent<CharacterCustomData>()) data->ShareIdentity();
}

void MurderMode::PlayerDead() { OnDeathMurder(); }

// Here the player is the one who was killed; the local player is the killer, as OnKillPlayer takes
// the killer's name from the local properties.
void MurderMode::KillPlayer(PlayerNetworkController& player) {
  const Role* role = player.Role();
  OnKillPlayer(role != nullptr && role->teamId == kMurdererTeam);
}

void MurderMode::Spectate() { OnSpectateMurder(); }

// Returns the world and the HUD to their state between rounds. Guns and evidence stay in their
// lists for the next round to reuse.
void MurderMode::WaitForPlayers() {
  DeactivateDroppedWeapons();
  if (WeaponManager* weapons = LocalWeapons()) weapons->RemoveAllWeapons();
  SetShowHideWeaponButton(false);
  DeactivateEvidence();
  ActiveMurderUI(false);
}

// Builds the line describing a player under the false identity. Without a controller or an owner
// it is empty.
std::string MurderMode::GetCustomPlayerInfo(PlayerNetworkController& player) {
  const GameController* controller = GameController::Instance();
  const realtime::Player* owner = player.Owner();
  if (controller == nullptr || owner == nullptr) return {};
  const std::string dead =
      Props::Deaths(*owner) != 0 ? fmt::format("[<size=45>{0}</size>]", controller->GetTranslate("DEAD")) : "";
  // GetFakeColor throws for an id outside the palette, so an invalid id from a peer is shown in
  // white.
  const int color = Props::ColorId(*owner);
  const std::string colorHex =
      ValidColorId(color) ? GetFakeColorRGB(color) : ColorTypeConverter::ToRGBHex(glm::vec4(1.0f));
  const std::string subName = GetSubName(Props::SubNameId(*owner));
  const int evidence = Props::EvidenceCount(*owner);
  const std::string evidences = controller->GetTranslate("Evidences");
  const Role* role = player.Role();
  if (role != nullptr && role->teamId == kMurdererTeam) {
    // The numbered fields print the label before its value: a murderer with 2 evidence and 1 kill
    // reads name, dead mark, "Evidences : 2", "Kills : 1", with the labels translated. Field 6 is
    // empty for a living player, which leaves only a space.
    return fmt::format("<size=45><b><color={0}>{1}</color></b></size> {6} | {3} : <b>{2}</b> | {5} : <b>{4}</b>",
                       colorHex, subName, evidence, evidences, Props::Kills(*owner), controller->GetTranslate("Kills"),
                       dead);
  }
  return fmt::format("<size=45><b><color={0}>{1}</color></b></size> {4} | {3} : <b>{2}</b>", colorHex, subName,
                     evidence, evidences, dead);
}

// Replaces the sender's name and colour with the local player's false ones. Someone with team 0,
// or with no role yet, keeps the sender data as it came, because no identity is in play for them.
void MurderMode::DecorateChatSender(ChatSender& sender, int localTeamId) const {
  GameController* controller = GameController::Instance();
  if (controller == nullptr || localTeamId == 0) return;
  const PlayerNetworkController* local = controller->Player();
  if (local == nullptr || local->Role() == nullptr || local->Role()->teamId == 0) return;
  const int subName = controller->OwnProperties().Int(Props::SUB_NAME);
  const int color = controller->OwnProperties().Int(Props::COLOR_ID);
  sender.name = GetSubName(subName);
  if (ValidColorId(color)) sender.colour = GetFakeColor(color);
}

// ---------------------------------------------------------------- identity

std::string MurderMode::GetFakeColorRGB(int id) const { return ColorTypeConverter::ToRGBHex(GetFakeColor(id)); }

// Throws for an id outside the palette, so callers check ValidColorId first and choose their own
// fallback, either white or leaving the old colour.
glm::vec4 MurderMode::GetFakeColor(int id) const {
  if (!ValidColorId(id)) throw std::out_of_range(fmt::format("murder: no fake colour {}", id));
  return murder_.fakeColors[static_cast<std::size_t>(id)];
}

// The id becomes part of a translation key, so id 7 looks up "subNames7". The range is not tested
// here; without a controller the name is empty.
std::string MurderMode::GetSubName(int id) const {
  const GameController* controller = GameController::Instance();
  return controller != nullptr ? controller->GetTranslate(fmt::format("subNames{0}", id)) : std::string();
}

// With 8 colours, ids 0 to 7 are valid, while -1 and 8 are not. The sign is tested first because
// the cast would turn a negative id into a huge number.
bool MurderMode::ValidColorId(int id) const {
  return id >= 0 && static_cast<std::size_t>(id) < murder_.fakeColors.size();
}

// ---------------------------------------------------------------- player creation

void MurderMode::OnPlayerCreatedMurder() {
  // Prepares the local player's round in three steps: resets and the role panel at once, weapons
  // after half the waiting time, and the murder HUD after all of it.
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  if (local == nullptr || local->Role() == nullptr) return;
  // Raised before the state is tested, so that even a creation which returns early below makes
  // earlier delayed calls and a pending spectator panel stale.
  ++creation_;
  if (auto* input = FindHudController<InputViewController>()) input->SetActiveControl(true, true, true, true);
  const RoundState state = controller->RoundState();
  if (state == RoundState::WaitPlayer) {
    SetShowHideWeaponButton(false);
    DeactivateEvidence();
    ActiveMurderUI(false);
    return;
  }
  // A creation in any other state ends here and starts no weapons, role panel or delayed calls.
  if (state != RoundState::BeforeRound && state != RoundState::StartRound) return;

  // Values from the last round are cleared before the role is looked at, since only the murderer's
  // branch sets canDressingUp_ again.
  ResetEvidenceCount();
  canDressingUp_ = false;
  SetShowHideWeaponButton(false);
  ActiveMurderUI(false);
  AutoShootingController* autoShooting = AutoShootingController::Instance();
  if (autoShooting != nullptr) autoShooting->CheckAutoShooting();

  const Role& role = *local->Role();
  const bool murderer = role.teamId == kMurdererTeam;
  if (MurderHUD* hud = murderHUD_.Get()) {
    // Index 1 is the hidden picture; it matches the weapons, which the first delayed call sets up
    // and then hides.
    engine::Image* picture = murderer ? hud->MurderWeaponVisibility(1) : hud->DetectiveWeaponVisibility(1);
    if (picture != nullptr && hud->ShowHideWeaponImage() != nullptr) {
      hud->ShowHideWeaponImage()->SetSprite(picture->sprite());
    }
  }
  if (murderer) {
    // Set after CheckAutoShooting above, so that the murderer has auto-shooting on whatever that
    // call decided.
    if (autoShooting != nullptr) autoShooting->autoShooting = true;
    canDressingUp_ = true;
    // The panel is chosen now but stays unseen, because its parent was switched off by
    // ActiveMurderUI(false) and is switched on by the second delayed call.
    MurderActiveRolePanel(2);
  } else if (role.name == kDetective) {
    MurderActiveRolePanel(1);
  } else {
    MurderActiveRolePanel(0);
  }

  auto* client = RealtimeOf(controller->device());
  // One device draws the places and clears the guns for all; if each device did so, every evidence
  // object would be moved once per player. Ids run from 0 to the count minus 1, the range
  // PhotonSpawnEvidenceObject accepts.
  if (client != nullptr && client->IsMasterClient()) {
    for (int id = 0; id < murder_.evidenceToSpawnCount; ++id) SpawnEvidenceObject(id);
    controller->View().Rpc("PhotonResetAllWeapons", realtime::RpcTarget::All);
  }

  // The halving below is done on ints: with 5 seconds before the round, weapons arrive after 2
  // seconds and the HUD after 5.
  const int timeBeforeRound = Settings().TimeBeforeRound();
  const int creation = creation_;
  engine::Handle<MurderHUD> hud = murderHUD_;
  // The delayed calls outlive neither the scene nor the HUD; a later
  // creation of the local player makes them stale.
  controller->device().Delay(static_cast<float>(timeBeforeRound / 2), [this, hud, creation] {
    if (!hud || creation != creation_) return;
    // Controller, player and role are looked up again because they may have changed or gone during
    // the delay.
    GameController* now = GameController::Instance();
    PlayerNetworkController* player = now != nullptr ? now->Player() : nullptr;
    WeaponManager* weapons = LocalWeapons();
    if (player == nullptr || player->Role() == nullptr || weapons == nullptr) return;
    weapons->SetupRoleWeapons(*player->Role());
    weapons->SetWeaponVisibility(false);
  });
  controller->device().Delay(static_cast<float>(timeBeforeRound), [this, hud, creation] {
    if (!hud || creation != creation_) return;
    GameController* now = GameController::Instance();
    PlayerNetworkController* player = now != nullptr ? now->Player() : nullptr;
    if (player == nullptr || player->Role() == nullptr) return;
    const bool bystander = player->Role()->name == kBystander;
    // A bystander starts without a weapon to show or hide and may take a gun from the ground. The
    // detective and the murderer get the opposite: the button, and no pick-up.
    canPicUpWeapon_ = bystander;
    SetShowHideWeaponButton(!bystander);
    ActiveMurderUI(true);
    // Reads the identity at the end of the delay, so a draw made during the wait is the one
    // displayed.
    SetPlayerUI(now->OwnProperties().Int(Props::SUB_NAME), now->OwnProperties().Int(Props::COLOR_ID));
  });
}

// ---------------------------------------------------------------- evidence

void MurderMode::SpawnEvidenceObject(int id) {
  // The place is drawn on the calling device and sent along with the id, so every device puts the
  // evidence at the same point. When no place is free, nothing is sent and the object stays as it
  // is.
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  const std::optional<int> pose = GetNewEvidencePlaceId();
  if (!pose) {
    spdlog::error("{}: no free evidence spawn point for evidence {}", controller->device().name(), id);
    return;
  }
  controller->View().Rpc("PhotonSpawnEvidenceObject", realtime::RpcTarget::All, {id, *pose});
}

// Draws a spawn point that no evidence object uses now or used just before, so evidence does not
// reappear where it was picked up. With points 0 to 4 and one object whose last place is 1 and
// current place is 3, the draw is among 0, 2 and 4.
std::optional<int> MurderMode::GetNewEvidencePlaceId() const {
  const MapSettings* map = MapSettings::instance();
  if (map == nullptr) return std::nullopt;
  std::vector<int> free;
  for (int i = 0; i < static_cast<int>(map->evidenceSpawnPoints.size()); ++i) free.push_back(i);
  for (const auto& handle : evidenceObject_) {
    const EvidenceSettings* evidence = handle.Get();
    if (evidence == nullptr) continue;
    // A negative id means no place yet. Each object can block two points, so 3 objects need at
    // least 7 points for a free one to be certain.
    for (const int used : {evidence->lastPoseId, evidence->currentPoseID}) {
      if (used >= 0) std::erase(free, used);
    }
  }
  if (free.empty()) return std::nullopt;
  // The list size is passed as the upper bound, so the draw relies on RandomRange leaving that
  // bound out.
  const int pick = engine::RandomRange(engine::Device::Current().Random(), 0, static_cast<int>(free.size()));
  return free[static_cast<std::size_t>(pick)];
}

void MurderMode::PhotonSpawnEvidenceObject(int id, int pose) {
  engine::Device& device = engine::Device::Current();
  // The id sizes the list: one beyond the evidence kept in the world would
  // make a peer's call create objects without bound.
  if (id < 0 || id >= murder_.evidenceToSpawnCount) {
    spdlog::warn("{}: evidence {} is not one of the {} kept in the world", device.name(), id,
                 murder_.evidenceToSpawnCount);
    return;
  }
  const auto index = static_cast<std::size_t>(id);
  // An object that exists already is only switched on again and moved, which keeps its id and its
  // record of places.
  if (index < evidenceObject_.size() && evidenceObject_[index]) {
    evidenceObject_[index]->gameObject().SetActive(true);
  } else {
    // The list index is the evidence id, so gaps are filled in order. If id 2 arrives while the
    // list is empty, objects 0, 1 and 2 are created and only 2 is placed; the others wait for
    // their own calls.
    while (evidenceObject_.size() <= index) {
      engine::GameObject& object = device.Instantiate(EvidenceSettings::kTemplateName);
      auto* created = object.GetComponent<EvidenceSettings>();
      created->id = static_cast<int>(evidenceObject_.size());
      evidenceObject_.emplace_back(created);
    }
  }
  EvidenceSettings* evidence = evidenceObject_[index].Get();
  if (evidence == nullptr) return;
  for (const auto& variant : evidence->evidences) {
    if (variant) variant->SetActive(false);
  }
  // The old place has to be saved before it is overwritten, since GetNewEvidencePlaceId leaves
  // both out of the next draw.
  evidence->lastPoseId = evidence->currentPoseID;
  evidence->currentPoseID = pose;
  if (!evidence->evidences.empty() && evidence->evidences[0]) evidence->evidences[0]->SetActive(true);
  const MapSettings* map = MapSettings::instance();
  // The pose comes over the network and indexes this map's list, so it is checked before use;
  // outside the list, the object keeps its position.
  if (map == nullptr || pose < 0 || static_cast<std::size_t>(pose) >= map->evidenceSpawnPoints.size()) {
    spdlog::error("Map not setuped for evidence finding");
    return;
  }
  const SpawnPoint& point = map->evidenceSpawnPoints[static_cast<std::size_t>(pose)];
  evidence->transform().SetPositionAndRotation(point.position, point.rotation);
}

void MurderMode::PickUpEvidence() {
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  if (local == nullptr) return;
  ++evidenceCount_;
  // The count is published as a property, from which GetCustomPlayerInfo reads it on other
  // devices.
  controller->OwnProperties().Write(Props::EVIDENCE, std::int32_t{evidenceCount_});
  UpdateEvidenceText();
  LogMatchEvent("evidence", nlohmann::json{{"count", evidenceCount_}});
  const WeaponManager* weapons = LocalWeapons();
  const bool holdsWeapon = weapons != nullptr && weapons->HaveWeapons();
  // Tests for equality, so the gun is earned at exactly that count and not again with each later
  // piece. A bystander who already holds a gun gets none.
  if (evidenceCount_ == kEvidenceForWeapon && local->Role() != nullptr && local->Role()->name == kBystander &&
      !holdsWeapon) {
    GiveWeapon();
  }
  // Moves the collected object to a new place under the same id, which keeps the number of
  // evidence objects constant. The id is the one UpdateMurder stored when the player last looked
  // at evidence.
  if (evidenceIdToPickUp_ >= 0) SpawnEvidenceObject(evidenceIdToPickUp_);
}

void MurderMode::ResetEvidenceCount() {
  evidenceCount_ = 0;
  if (GameController* controller = GameController::Instance()) {
    controller->OwnProperties().Write(Props::EVIDENCE, std::int32_t{0});
  }
  UpdateEvidenceText();
}

void MurderMode::UpdateEvidenceText() {
  MurderHUD* hud = murderHUD_.Get();
  if (hud != nullptr && hud->EvidenceCountText() != nullptr) {
    hud->EvidenceCountText()->SetText(std::to_string(evidenceCount_));
  }
}

void MurderMode::DeactivateEvidence() {
  for (const auto& evidence : evidenceObject_) {
    if (evidence) evidence->ResetEvidence();
  }
}

// ---------------------------------------------------------------- weapons

void MurderMode::GiveWeapon() {
  // Cleared first, so that a player who now holds a gun cannot pick up a second one.
  canPicUpWeapon_ = false;
  if (WeaponManager* weapons = LocalWeapons()) weapons->AddWeapon(WeaponData::Name::Magnum);
  SetShowHideWeaponButton(true);
}

// Drops a gun whether or not one is held, so callers must know that the player has one. The local
// weapons are removed here, and the RPC creates the gun in the world on every device, this one
// included.
void MurderMode::DropWeapon() {
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  if (local == nullptr) return;
  SetShowHideWeaponButton(false);
  if (WeaponManager* weapons = LocalWeapons()) weapons->RemoveAllWeapons();
  const engine::Transform& body = local->transform();
  const glm::vec3 forward = body.forward();
  // A player at (2, 0, 3) with forward (0, 0, 1) drops the gun at (2, 0.5, 3.5).
  const glm::vec3 position = body.position() + kDropOffset * kWorldUp + kDropOffset * forward;
  controller->View().Rpc("PhotonDropWeapon", realtime::RpcTarget::All, {position, body.rotation(), forward});
}

void MurderMode::PhotonDropWeapon(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& dropVector) {
  engine::GameObject* gun = nullptr;
  // A switched-off gun is reused first, and the lowest index wins. The choice must be the same on
  // every device, because guns are later addressed by index.
  for (const auto& dropped : dropedWeapons_) {
    if (dropped && !dropped->activeSelf()) {
      gun = dropped.Get();
      break;
    }
  }
  // A peer's calls could otherwise make guns without bound: past the cap the
  // oldest lying gun moves, in the same order on every device.
  if (gun == nullptr && dropedWeapons_.size() >= kMaxDroppedGuns) {
    // The counter walks through the slots in turn: with 20 guns, a counter of 23 moves the gun in
    // slot 3, and the next drop moves slot 4.
    gun = dropedWeapons_[recycledGun_ % dropedWeapons_.size()].Get();
    ++recycledGun_;
  }
  if (gun == nullptr) {
    gun = &engine::Device::Current().Instantiate(kDroppedGunTemplate, position, rotation);
    // The name is the list index, which UpdateMurder parses back from the object the player looks
    // at. It must be set before the gun is added, while the size still equals the new index.
    gun->SetName(std::to_string(dropedWeapons_.size()));
    dropedWeapons_.emplace_back(gun);
  } else {
    gun->transform().SetPositionAndRotation(position, rotation);
    gun->SetActive(true);
  }
  if (auto* body = gun->GetComponent<engine::Rigidbody>()) body->AddForce(dropVector * murder_.dropForce);
}

void MurderMode::PhotonResetAllWeapons() { DeactivateDroppedWeapons(); }

// Guns are switched off and not destroyed, so their indices and names stay right for later calls.
void MurderMode::DeactivateDroppedWeapons() {
  for (const auto& dropped : dropedWeapons_) {
    if (dropped) dropped->SetActive(false);
  }
}

void MurderMode::PickUpWeapon() {
  if (idWeaponToPickUp_ >= 0 && static_cast<std::size_t>(idWeaponToPickUp_) < dropedWeapons_.size()) {
    const auto& gun = dropedWeapons_[static_cast<std::size_t>(idWeaponToPickUp_)];
    // The gun may have been taken or cleared since the player looked at it; one that is switched
    // off gives nothing.
    if (gun && gun->activeSelf()) {
      GiveWeapon();
      if (GameController* controller = GameController::Instance()) {
        // Takes the gun out of the world for all devices after the local player has received a
        // weapon of their own.
        controller->View().Rpc("PhotonDisableDropedWeapon", realtime::RpcTarget::All, {idWeaponToPickUp_});
      }
    }
  }
  // GiveWeapon has cleared canPicUpWeapon_, and UpdateMurder leaves this button alone while that
  // is false, so it has to be hidden here.
  if (MurderHUD* hud = murderHUD_.Get()) ShowWidget(hud->PickUpWeaponButton(), false);
}

// Takes a gun by its id without the button, so it makes the checks for permission and life itself
// before sharing the path above.
void MurderMode::PickUpWeapon(int id) {
  if (!canPicUpWeapon_ || !LocalIsAlive()) return;
  idWeaponToPickUp_ = id;
  PickUpWeapon();
}

void MurderMode::PhotonDisableDropedWeapon(int id) {
  // The id comes from a peer, so one outside the list is ignored.
  if (id < 0 || static_cast<std::size_t>(id) >= dropedWeapons_.size()) return;
  if (const auto& gun = dropedWeapons_[static_cast<std::size_t>(id)]) gun->SetActive(false);
}

void MurderMode::ShowHideWeaponButton() {
  if (WeaponManager* weapons = LocalWeapons()) weapons->HideShowWeapon();
}

// Gives null without a controller, a local player or a weapon manager, so every caller tests the
// result.
WeaponManager* MurderMode::LocalWeapons() const {
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  return local != nullptr ? local->gameObject().GetComponent<WeaponManager>() : nullptr;
}

bool MurderMode::LocalIsAlive() const {
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  return local != nullptr && !IsDead(*local);
}

// ---------------------------------------------------------------- disguise

void MurderMode::DressingUp() {
  // Takes the identity remembered from the dead player last looked at, at the price of one piece
  // of evidence. It does nothing without the murderer's right to disguise or with no evidence
  // left.
  GameController* controller = GameController::Instance();
  PlayerNetworkController* local = controller != nullptr ? controller->Player() : nullptr;
  if (local == nullptr || !canDressingUp_ || evidenceCount_ <= 0) return;
  --evidenceCount_;
  controller->OwnProperties().Write(Props::EVIDENCE, std::int32_t{evidenceCount_});
  // The properties must be written before SetupPlayer runs below, because it reads the identity
  // back from them; ShareIdentity then passes on what SetupPlayer has set.
  controller->OwnProperties().Write(Props::COLOR_ID, std::int32_t{dressingUpColorId_});
  controller->OwnProperties().Write(Props::SUB_NAME, std::int32_t{dressingUpNameId_});
  UpdateEvidenceText();
  SetPlayerUI(dressingUpNameId_, dressingUpColorId_);
  // The identity alone is presented again, here and on every copy; the role
  // (and with it full hit points) is not re-applied.
  SetupPlayer(*local);
  if (auto* data = local->gameObject().GetComponent<CharacterCustomData>()) data->ShareIdentity();
  LogMatchEvent("disguise", nlohmann::json{{"color", dressingUpColorId_}, {"subName", dressingUpNameId_}});
}

// ---------------------------------------------------------------- looking around

void MurderMode::UpdateMurder() {
  if (AutoShootingController* autoShooting = AutoShootingController::Instance()) autoShooting->UpdateShooting();
  GameController* controller = GameController::Instance();
  if (controller == nullptr || controller->LookOrigin() == nullptr) return;
  MurderHUD* hud = murderHUD_.Get();

  // One ray as long as the longest reach serves all three: within a shorter
  // reach the first hit is the same one, or there is none.
  const std::optional<engine::RaycastHit> look = LocalLookRay(
      std::max({murder_.murderRaycastLength, murder_.otherPlayerRaycastLength, murder_.dressingUpRaycastLength}));
  // Narrows the shared ray to one reach. With lengths 2, 10 and 4, a hit at 3 counts for the
  // player name and the disguise but not for evidence or guns.
  const auto within = [&look](float length) {
    return look && look->distance <= length ? look : std::optional<engine::RaycastHit>();
  };
  const std::optional<engine::RaycastHit> near = within(murder_.murderRaycastLength);
  engine::GameObject* nearRoot = HitRoot(near);
  const EvidenceSettings* evidence =
      HasTag(near, EVIDANCE_TAG) && nearRoot != nullptr ? nearRoot->GetComponent<EvidenceSettings>() : nullptr;
  // The id is kept when the player looks away, and only the button is hidden.
  if (evidence != nullptr) evidenceIdToPickUp_ = evidence->id;
  if (hud != nullptr) ShowWidget(hud->PickUpButton(), evidence != nullptr);
  if (near && canPicUpWeapon_ && hud != nullptr) {
    // The root object's name is the gun's index as text, so a gun named "4" stores 4 for
    // PickUpWeapon. A name that is no index hides the button.
    const std::optional<int> gun = HasTag(near, WEAPON_TAG) ? ParseIndex(nearRoot->name()) : std::nullopt;
    if (gun) idWeaponToPickUp_ = *gun;
    ShowWidget(hud->PickUpWeaponButton(), gun.has_value());
  }

  const bool localAlive = LocalIsAlive();
  // Must run before the disguise button is updated, because it sets the target and the dead flag
  // which that button depends on. A dead local player passes no hit, which clears the name on
  // screen.
  UpdateOtherPlayer(localAlive ? within(murder_.otherPlayerRaycastLength) : std::nullopt, localAlive);
  if (!canDressingUp_) return;
  UpdateDressingUpButton(within(murder_.dressingUpRaycastLength));
}

void MurderMode::UpdateOtherPlayer(const std::optional<engine::RaycastHit>& hit, bool localAlive) {
  engine::GameObject* root = localAlive && HasTag(hit, GameController::PLAYER_TAG) ? HitRoot(hit) : nullptr;
  if (root == nullptr) {
    SetMiddleSubStatus("");
    otherPlayer_.Reset();
    otherPlayerNetworkController_.Reset();
    return;
  }
  // The same target as last time needs no new text; the name and the remembered identity are read
  // once, when the look moves to another player.
  if (otherPlayer_.Get() == root) return;
  otherPlayer_ = root;
  otherPlayerNetworkController_ = root->GetComponent<PlayerNetworkController>();
  const auto* data = root->GetComponent<CharacterCustomData>();
  if (data != nullptr) {
    SetMiddleSubStatus("<color=" + ColorTypeConverter::ToRGBHex(data->playerColor) + ">" + GetSubName(data->subNameId) +
                       "</color>");
  }
  if (!canDressingUp_) return;
  const PlayerNetworkController* other = otherPlayerNetworkController_.Get();
  // Only a dead player's identity can be taken. It is copied now, so DressingUp still has it if
  // the body is gone by the time the button is pressed.
  if (other != nullptr && data != nullptr && IsDead(*other)) {
    dressingUpColorId_ = data->playerColorId;
    dressingUpNameId_ = data->subNameId;
    personIsDead_ = true;
  } else {
    personIsDead_ = false;
  }
}

void MurderMode::UpdateDressingUpButton(const std::optional<engine::RaycastHit>& hit) {
  MurderHUD* hud = murderHUD_.Get();
  if (hud == nullptr) return;
  const bool onBody = HasTag(hit, GameController::PLAYER_TAG);
  // The disguise ray can reach a player whom the name ray did not accept. personIsDead_ then still
  // describes an earlier target, so the button is left as it is.
  if (onBody && !otherPlayer_) return;
  ShowWidget(hud->DressingUpButton(), onBody && evidenceCount_ > 0 && personIsDead_);
}

// ---------------------------------------------------------------- kills and death

void MurderMode::OnKillPlayer(bool isKilledMurder) {
  // Only the murderer has canDressingUp_, so this leaves the murderer's kills without a message or
  // a penalty.
  if (canDressingUp_) return;
  MurderHUD* hud = murderHUD_.Get();
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  // The killer is named by the identity the HUD's fake name shows once it is
  // up; read from the identity itself, a kill in the first seconds of a
  // player's life is named too.
  const int colorId = controller->OwnProperties().Int(Props::COLOR_ID);
  const std::string killer = GetSubName(controller->OwnProperties().Int(Props::SUB_NAME));
  const glm::vec4 killerColor = ValidColorId(colorId) ? GetFakeColor(colorId) : glm::vec4(1.0f);
  StatusController* status = FindHudController<StatusController>();
  const int victimTeam = isKilledMurder ? kMurdererTeam : kInnocentTeam;
  // The message shows the victim's side in its team colour, or in white when the settings have no
  // such team.
  const Teams* team = Settings().TeamAt(victimTeam);
  if (status != nullptr) {
    status->SendKillStatus(killer, killerColor, controller->GetTranslate(isKilledMurder ? "Murdera" : "Innocent"),
                           team != nullptr ? team->teamColor : glm::vec4(1.0f), "", false);
  }
  // Killing the murderer is the goal and carries no penalty.
  if (isKilledMurder || hud == nullptr) return;
  // A second innocent killed during the penalty starts it afresh. Otherwise the older routine
  // would end first, lifting the dark screen and allowing pick-ups too early.
  hud->StopRoutine(kRoutinePunishment);
  hud->StartRoutine(std::string(kRoutinePunishment), OnKillBystander());
}

engine::Routine MurderMode::OnKillBystander() {
  // Cleared before the drop, so the player cannot take back the gun that now lies in front of
  // them.
  canPicUpWeapon_ = false;
  DropWeapon();
  GameController* controller = GameController::Instance();
  MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr;
  if (parts != nullptr) parts->FadeScreen(true, "");
  co_await engine::WaitForSeconds{kPunishmentSeconds};
  canPicUpWeapon_ = true;
  // The controller and its parts are looked up again after the wait, because the earlier pointers
  // may no longer be valid.
  controller = GameController::Instance();
  parts = controller != nullptr ? controller->SubControllers() : nullptr;
  if (parts != nullptr) parts->FadeScreen(false, "");
}

void MurderMode::OnDeathMurder() {
  const WeaponManager* weapons = LocalWeapons();
  // The murderer leaves no weapon behind, because anyone picking up a dropped gun gets a Magnum,
  // whatever was dropped. Others drop one only if a weapon is in hand.
  if (!canDressingUp_ && weapons != nullptr && weapons->CurrentWeapon() != nullptr) DropWeapon();
  MurderHUD* hud = murderHUD_.Get();
  if (hud != nullptr) {
    hud->StartRoutine(std::string(kRoutineDeathSpectator), SetDeathSpectator());
    ShowWidget(hud->PickUpButton(), false);
  }
  SetMiddleSubStatus("");
}

engine::Routine MurderMode::SetDeathSpectator() {
  // Remembers which creation died; a different number after the wait means that the player has
  // come back.
  const int creation = creation_;
  GameController* controller = GameController::Instance();
  if (SpectatorUI* spectator = controller != nullptr ? controller->SpectatorUI() : nullptr) spectator->Hide();
  co_await engine::WaitForSeconds{kDeathSpectatorSeconds};
  // A player created again meanwhile plays on and needs no spectator panel.
  if (creation != creation_) co_return;
  controller = GameController::Instance();
  if (SpectatorUI* spectator = controller != nullptr ? controller->SpectatorUI() : nullptr) spectator->Show();
}

// A spectator has no weapon to handle and no character to steer, so the HUD and the input controls
// go off together. The next OnPlayerCreatedMurder turns the controls on again.
void MurderMode::OnSpectateMurder() {
  SetShowHideWeaponButton(false);
  ActiveMurderUI(false);
  if (auto* input = FindHudController<InputViewController>()) input->SetActiveControl(false, false, false, false);
}

// ---------------------------------------------------------------- HUD

void MurderMode::SetPlayerUI(int subNameId, int colorId) {
  // Shows an identity passed in by the caller, so properties must be written separately. With an
  // invalid colour id the name still changes and the background keeps its colour.
  MurderHUD* hud = murderHUD_.Get();
  if (hud == nullptr) return;
  if (hud->FakeName() != nullptr) hud->FakeName()->SetText(GetSubName(subNameId));
  if (hud->FakeNameBackground() != nullptr && ValidColorId(colorId)) {
    hud->FakeNameBackground()->SetColor(GetFakeColor(colorId));
  }
}

void MurderMode::ActiveMurderUI(bool active) {
  MurderHUD* hud = murderHUD_.Get();
  if (hud == nullptr) return;
  for (engine::GameObject* widget :
       {hud->EvidenceCountText() != nullptr ? &hud->EvidenceCountText()->gameObject() : nullptr,
        hud->FakeNameBackground() != nullptr ? &hud->FakeNameBackground()->gameObject() : nullptr,
        hud->PlayerTeamMurder() != nullptr ? &hud->PlayerTeamMurder()->gameObject() : nullptr, hud->MurderRoles(),
        hud->EvidenceCountPanel()}) {
    if (widget != nullptr) widget->SetActive(active);
  }
  // Both buttons are hidden even when the HUD is switched on, because UpdateMurder shows them once
  // the player looks at something they apply to.
  ShowWidget(hud->PickUpButton(), false);
  ShowWidget(hud->DressingUpButton(), false);
}

// Shows the panel with this index and hides the other two: 0 bystander, 1 detective, 2 murderer.
// Any other id hides all three.
void MurderMode::MurderActiveRolePanel(int id) {
  MurderHUD* hud = murderHUD_.Get();
  if (hud == nullptr) return;
  for (std::size_t i = 0; i < 3; ++i) {
    if (engine::GameObject* panel = hud->MurderRolePanel(i)) panel->SetActive(static_cast<int>(i) == id);
  }
}

void MurderMode::SetShowHideWeaponButton(bool active) {
  if (MurderHUD* hud = murderHUD_.Get()) ShowWidget(hud->ShowHideWeaponButton(), active);
}

}  // namespace tavro::game
