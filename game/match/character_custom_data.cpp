/*
 * Keeps a player's extra mode data: the colour and name ids shared between peers, the seeker's
 * outfit in hide and seek, and the state of a body that can be found. Awake wires it all up
 * through setup events, two remote calls, health events and room callbacks. The owning client
 * sends the ids and the other clients apply them to their copy of the character. A body report
 * goes to everyone, the reporter included, and identifiedBody lets just the first one through
 * until a health update clears it.
 */
#include "game/match/character_custom_data.h"

#include <cmath>

#include <variant>

#include <spdlog/spdlog.h>

#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

CharacterCustomData::~CharacterCustomData() = default;

void CharacterCustomData::Awake() {
  player_ = gameObject().GetComponent<PlayerNetworkController>();
  playerCatcher = &device().CreateObject("playerCatcher", &gameObject());
  // The outfit starts hidden and is shown by SetupCatcher once the role is known to be a seeker.
  playerCatcher->SetActive(false);
  if (PlayerNetworkController* character = player_.Get()) {
    // Subscribed before the view check below, so the outfit also works on a character without a
    // network view.
    catcherSetup_ = character->OnSetup.Subscribe([this] { SetupCatcher(); });
  }
  NetworkView* view = gameObject().GetComponent<NetworkView>();
  // Without a view, or with view id 0, the remote calls, health events and room callbacks are all
  // left out.
  if (view == nullptr || view->viewId() == 0) return;
  view->RegisterRpc(std::string(kSetupMurderPlayer), [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const int* colorId = RpcArg<int>(args, 0);
    const int* nameId = RpcArg<int>(args, 1);
    // A message lacking either id is dropped whole, so a colour is never applied without its name.
    if (colorId != nullptr && nameId != nullptr) PhotonSetupMurderPlayer(*colorId, *nameId);
  });
  view->RegisterRpc(std::string(kIdentifyBody), [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
    const std::string* finder = RpcArg<std::string>(args, 0);
    const auto* client = RealtimeOf(device());
    // The sender is looked up in the room; a report whose sender is not found there is dropped.
    const realtime::Player* sender = client != nullptr ? client->GetPlayer(info.sender) : nullptr;
    if (finder == nullptr || sender == nullptr) return;
    // The feed names the finder as the room knows the sender, so no peer can
    // announce a finding in somebody else's name.
    if (*finder != sender->nickName) {
      spdlog::warn("{}: PhotonIdentifyBody from {} names \"{}\" as the finder, shown as \"{}\"", device().name(),
                   info.sender, *finder, sender->nickName);
    }
    PhotonIdentifyBody(sender->nickName);
  });
  if (CharacterHealth* health = gameObject().GetComponent<CharacterHealth>()) {
    died_ = health->OnDie.Subscribe([this] { timeWhenDead = device().clock().time(); });
    // Clearing identifiedBody lets the next death be announced; otherwise PhotonIdentifyBody would
    // return early from then on.
    newLife_ = health->OnHealthUpdated.Subscribe([this](int) {
      identifiedBody = false;
      timeWhenDead = 0.0;
    });
  }
  if (auto* client = RealtimeOf(device())) realtimeNotices_ = client->AddCallbackTarget(*this);
}

// The callbacks capture this, so they are released here before the component goes away.
void CharacterCustomData::OnDestroy() {
  realtimeNotices_.Reset();
  catcherSetup_.Reset();
  died_.Reset();
  newLife_.Reset();
}

// Sent only by the character's owner, and to the others alone because the owner already holds
// these ids.
void CharacterCustomData::ShareIdentity() {
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || !character->IsMine() || character->PhotonView() == nullptr) return;
  character->PhotonView()->Rpc(std::string(kSetupMurderPlayer), realtime::RpcTarget::Others,
                               {playerColorId, subNameId});
}

void CharacterCustomData::PhotonSetupMurderPlayer(int colorId, int nameId) {
  PlayerNetworkController* character = player_.Get();
  // The owner's own ids are the source, so a message about one's own character is ignored.
  if (character == nullptr || character->IsMine()) return;
  SetColorId(colorId);
  SetSubNameId(nameId);
  GameController* controller = GameController::Instance();
  // The mode is called after both ids are stored, so it sets the player up with the new values.
  if (GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr) mode->SetupPlayer(*character);
}

// ShareIdentity reaches those in the room at that moment, so each owner sends its ids again to a
// newcomer. A negative subNameId counts as not assigned yet, and nothing is sent.
void CharacterCustomData::OnPlayerEnteredRoom(const realtime::Player& newcomer) {
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || !character->IsMine() || subNameId < 0 || character->PhotonView() == nullptr) return;
  character->PhotonView()->RpcTo(std::string(kSetupMurderPlayer), newcomer.actorNumber, {playerColorId, subNameId});
}

// ---------------------------------------------------------------- hide and seek

void CharacterCustomData::SetupCatcher() {
  const PlayerNetworkController* character = player_.Get();
  const GameController* controller = GameController::Instance();
  const GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr;
  if (character == nullptr || mode == nullptr || mode->Settings().GameType() != GameType::HideAndSeek) return;
  constexpr int kSeekerTeam = 2;
  const bool seeker = character->Role() != nullptr && character->Role()->teamId == kSeekerTeam;
  // Only the local character's right to catch is decided here, while the outfit below is set on
  // every copy so all players can see who seeks.
  if (character->IsMine()) canCatch = seeker;
  // Passing the flag, and not just true, also takes the outfit off when setup runs again with
  // another role.
  if (engine::GameObject* outfit = playerCatcher.Get()) outfit->SetActive(seeker);
}

// ---------------------------------------------------------------- investigation

std::size_t CharacterCustomData::HealthClass(int health, int fullHealth) {
  // Returns 0 for the healthiest class up to 3 for the worst. With 100 full health, 96 and up is
  // 0, 63 to 95 is 1, 33 to 62 is 2, and 32 or less is 3. The limits 95.24 and 62.5 are compared
  // as doubles, so they are not rounded down.
  const auto full = static_cast<double>(fullHealth);
  if (health >= full / 1.05) return 0;
  if (health >= full / 1.6) return 1;
  // A third counts in whole points: 33 of 100 is still badly hurt, 32 is worse.
  if (health < fullHealth / 3) return 3;
  return 2;
}

void CharacterCustomData::SetHealthPropeties() {
  const PlayerNetworkController* character = player_.Get();
  const CharacterHealth* health = character != nullptr ? character->Health() : nullptr;
  // Without health or a role there is no full value to compare with, so the previous text and
  // colour stay.
  if (health == nullptr || character->Role() == nullptr) return;
  const std::size_t index = HealthClass(health->HP(), character->Role()->health);
  // The index runs from 0 to 3, so both tables need an entry for each of the four classes.
  currentHealthText = healthTexts[index];
  currentHealthColor = healthColors[index];
}

// Changes nothing locally: the finder's own client also announces the body when the call comes
// back to it. The name sent is only a claim, which each receiver compares with the sender's name
// in the room.
void CharacterCustomData::IdentifyBody() {
  PlayerNetworkController* character = player_.Get();
  const auto* client = RealtimeOf(device());
  if (character == nullptr || character->PhotonView() == nullptr || client == nullptr) return;
  character->PhotonView()->Rpc(std::string(kIdentifyBody), realtime::RpcTarget::All, {client->LocalPlayer().nickName});
}

void CharacterCustomData::PhotonIdentifyBody(const std::string& finder) {
  // Several players may report the same body; the first report to arrive is shown and the rest are
  // ignored.
  if (identifiedBody) return;
  // Marked even when there is no match screen to tell, so a later report does not announce the
  // body either.
  identifiedBody = true;
  GameController* controller = GameController::Instance();
  if (MatchSubControllers* parts = controller != nullptr ? controller->SubControllers() : nullptr) {
    // The finder comes first and the body's object name last, as in "A found dead B".
    parts->OnSendUIStatus(finder + " found dead " + gameObject().name(), true);
  }
}

}  // namespace tavro::game
