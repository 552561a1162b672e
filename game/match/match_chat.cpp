/*
 * Sends the local player's chat lines to the room as a remote call and decides on arrival whether
 * to show them. The sender attaches a name, a colour and its actor number. The receiver uses that
 * number to look up whether the sender is dead, so the filter runs on the receiving side with the
 * state at that moment.
 */
#include "game/match/match_chat.h"

#include "game/match/color_type_converter.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/own_player_properties.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

using Props = PlayerPropertiesExtensions;

void MatchChat::SendChat(const std::string& text) {
  auto* client = RealtimeOf(controller_->device());
  if (client == nullptr || !client->InRoom() || controller_->GameMode() == nullptr) return;
  const realtime::Player& local = client->LocalPlayer();
  ChatSender sender{Props::ShownName(local)};
  // While the round waits for players the mode adds nothing, so the plain shown name and the
  // default colour go out.
  if (controller_->RoundState() != RoundState::WaitPlayer) {
    controller_->GameMode()->DecorateChatSender(sender, controller_->OwnProperties().Team());
  }
  // The argument order matches Receive: name, text, colour, actor.
  controller_->View().Rpc(
      "PhotonOnSendChat", realtime::RpcTarget::All,
      {sender.name, text, ColorTypeConverter::ToRGBHex(sender.colour), protocol::PlayerRef{local.actorNumber}});
}

void MatchChat::Receive(const std::string& senderName, const std::string& text, const std::string& colour,
                        int senderActor) {
  const auto* client = RealtimeOf(controller_->device());
  const realtime::Player* sender = client != nullptr ? client->GetPlayer(senderActor) : nullptr;
  std::string name = controller_->TryTranslateName(senderName);
  // A sender that cannot be looked up is treated as living, so the line is shown without the mark.
  if (sender != nullptr && Props::IsDead(*sender)) {
    if (!controller_->OwnProperties().IsDead()) return;  // the dead talk among themselves
    name = "*" + controller_->GetTranslate("DEAD") + "* " + name;
  }
  if (auto* parts = controller_->SubControllers()) parts->AddChatLine(name, text, colour);
}

}  // namespace tavro::game
