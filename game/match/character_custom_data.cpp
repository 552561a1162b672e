#include "game/match/character_custom_data.h"

#include <variant>

#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

CharacterCustomData::~CharacterCustomData() = default;

void CharacterCustomData::Awake() {
  player_ = gameObject().GetComponent<PlayerNetworkController>();
  playerCatcher = &device().CreateObject("playerCatcher", &gameObject());
  playerCatcher->SetActive(false);
  if (PlayerNetworkController* character = player_.Get()) {
    catcherSetup_ = character->OnSetup.Subscribe([this] { SetupCatcher(); });
  }
  NetworkView* view = gameObject().GetComponent<NetworkView>();
  if (view == nullptr || view->viewId() == 0) return;
  view->RegisterRpc(std::string(kSetupMurderPlayer), [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const int* colorId = RpcArg<int>(args, 0);
    const int* nameId = RpcArg<int>(args, 1);
    if (colorId != nullptr && nameId != nullptr) PhotonSetupMurderPlayer(*colorId, *nameId);
  });
  if (auto* client = RealtimeOf(device())) realtimeNotices_ = client->AddCallbackTarget(*this);
}

void CharacterCustomData::OnDestroy() {
  realtimeNotices_.Reset();
  catcherSetup_.Reset();
}

void CharacterCustomData::ShareIdentity() {
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || !character->IsMine() || character->PhotonView() == nullptr) return;
  character->PhotonView()->Rpc(std::string(kSetupMurderPlayer), realtime::RpcTarget::Others,
                               {playerColorId, subNameId});
}

void CharacterCustomData::PhotonSetupMurderPlayer(int colorId, int nameId) {
  PlayerNetworkController* character = player_.Get();
  if (character == nullptr || character->IsMine()) return;
  SetColorId(colorId);
  SetSubNameId(nameId);
  GameController* controller = GameController::Instance();
  if (GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr) mode->SetupPlayer(*character);
}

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
  if (character->IsMine()) canCatch = seeker;
  if (engine::GameObject* outfit = playerCatcher.Get()) outfit->SetActive(seeker);
}

}  // namespace tavro::game
