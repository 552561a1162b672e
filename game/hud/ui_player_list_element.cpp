/*
 * Fills a list row from a player's properties and keeps it current through a chain of delayed
 * calls: SetPlayerData stores the actor number and schedules Refresh, which looks the player up
 * again by that number and calls SetPlayerData. The buttons rely on what the last fill stored, the
 * friend button on the actor number and the mute button on the shown name. RegisterTemplate builds
 * the widgets that these methods write to.
 */
#include "game/hud/ui_player_list_element.h"

#include "game/account/backend.h"
#include "game/hud/friendship_controller.h"
#include "game/hud/hud_frame.h"
#include "game/match/game_controller.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/voice_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

using Props = PlayerPropertiesExtensions;

template <class T>
void Show(const engine::Handle<T>& widget, bool shown) {
  if (widget) widget->gameObject().SetActive(shown);
}

}  // namespace

void UIPlayerListElement::Awake() {
  if (friendButton) bindings_.push_back(friendButton->onClick.Subscribe([this] { FriendButton(); }));
  if (muteButton) bindings_.push_back(muteButton->onClick.Subscribe([this] { MuteButton(); }));
}

void UIPlayerListElement::SetPlayerData(const realtime::Player& player) {
  const realtime::RealtimeClient* client = RealtimeOf(device());
  // The master check below needs a current room. Returning here also schedules nothing, so the
  // refresh chain ends.
  if (client == nullptr || !client->IsConnected() || !client->InRoom()) return;
  mPlayer = player.actorNumber;
  shownName_ = Props::ShownName(player);
  engine::SetText(playerName, shownName_);
  engine::SetText(kills, std::to_string(Props::Kills(player)));
  engine::SetText(deaths, std::to_string(Props::Deaths(player)));
  engine::SetText(ping, std::to_string(Props::Ping(player)));
  const bool master = player.actorNumber == client->CurrentRoom()->masterActor;
  // Both names are switched on every fill, since the row may have shown another player before, or
  // the master client may have changed.
  Show(playerName, !master);
  engine::SetActive(masterClientObj, master);
  if (master) engine::SetText(playerCreatorName, shownName_);
  SetFriendSettings(player);

  if (!gameObject().activeInHierarchy()) return;
  // Each fill makes earlier timers stale. If fill 1 is followed by fill 2 within 4 s, the first
  // timer arrives with generation 1, finds 2 and does nothing, so a single chain goes on however
  // often the list is redrawn. The handle lets the callback find out that the row is gone.
  const int generation = ++refreshGeneration_;
  device().Delay(kRefreshSeconds, [self = engine::Handle<UIPlayerListElement>(this), generation] {
    if (auto* row = self.Get()) row->Refresh(generation);
  });
}

void UIPlayerListElement::Refresh(int generation) {
  if (generation != refreshGeneration_ || !isActiveAndEnabled()) return;
  const realtime::RealtimeClient* client = RealtimeOf(device());
  const realtime::Player* player = client != nullptr ? client->GetPlayer(mPlayer) : nullptr;
  // The player may have left during the delay, which is why the row keeps a number and not a
  // pointer. Without a player the chain stops until the row is filled again.
  if (player != nullptr) SetPlayerData(*player);
}

void UIPlayerListElement::SetFriendSettings(const realtime::Player& player) {
  // The own row offers neither a friend request nor muting oneself; without
  // a friendship controller there is nothing to send a request through.
  const FriendshipController* friendship = FindHudController<FriendshipController>();
  Show(friendButton, !player.isLocal && friendship != nullptr);
  // In the template the mute picture and the mute button share one object, so hiding the picture
  // hides the button too.
  Show(muteImage, !player.isLocal);
  if (player.isLocal || friendship == nullptr) return;
  // Worked out anew on each fill, so a change in either answer shows at the next refresh.
  SetFriendState(FriendStateOf(Backend::IsFriend(PlayerPropertiesExtensions::Id(player)),
                               friendship->IsSentRequest(player.nickName)));
}

FriendState UIPlayerListElement::FriendStateOf(bool isFriend, bool requestAlreadySent) {
  // Friendship outranks a request: when both are true, the result is nowIsFriend.
  if (isFriend) return FriendState::nowIsFriend;
  return requestAlreadySent ? FriendState::requestSent : FriendState::availableToAdd;
}

void UIPlayerListElement::SetFriendState(FriendState state) {
  // Stored even when there is no icon to update, because FriendButton decides by this value.
  friendState = state;
  if (!friendButtonIcon) return;
  switch (state) {
    case FriendState::availableToAdd: friendButtonIcon->SetSprite(addFriend); break;
    case FriendState::nowIsFriend: friendButtonIcon->SetSprite(removeFriend); break;
    case FriendState::requestSent: friendButtonIcon->SetSprite(requestSent); break;
  }
  // The enum values 0 to 2 index the colours, so both must keep the same order.
  friendButtonIcon->SetColor(friendshipColor[static_cast<std::size_t>(state)]);
}

void UIPlayerListElement::FriendButton() {
  FriendshipController* friendship = FindHudController<FriendshipController>();
  // A press does nothing for someone who is already a friend or has been sent a request.
  if (friendState != FriendState::availableToAdd || friendship == nullptr) return;
  const realtime::RealtimeClient* client = RealtimeOf(device());
  const realtime::Player* player = client != nullptr ? client->GetPlayer(mPlayer) : nullptr;
  if (player == nullptr) return;
  const realtime::Player& local = client->LocalPlayer();
  friendship->SendFriendshipRequest(Props::ShownName(local), player->nickName, Backend::GetPlayerId());
  // Set at once, so that a second press before the next refresh does not send another request.
  SetFriendState(FriendState::requestSent);
}

void UIPlayerListElement::MuteButton() {
  // True means heard, so the flag is inverted for the voice manager. The first press turns true
  // into false, picks look 1 ("voiceOff") and calls MutePlayer with true; the second restores look
  // 0 and passes false.
  mute = !mute;
  const std::size_t look = mute ? 0 : 1;
  if (muteImage) {
    muteImage->SetSprite(muteSprite[look]);
    muteImage->SetColor(muteColor[look]);
  }
  GameController* controller = GameController::Instance();
  if (VoiceManager* voice = controller != nullptr ? controller->VoiceChat() : nullptr)
    voice->MutePlayer(shownName_, !mute);
}

void UIPlayerListElement::RegisterTemplate(engine::Device& device) {
  device.templates().Register(kTemplate, [](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& row = dev.CreateObject(kTemplate);
    auto& element = row.AddComponent<UIPlayerListElement>();
    auto& widgets = engine::WidgetRegistry::On(row);
    element.playerName = &widgets.Add<engine::Text>("playerName");
    engine::GameObject& marker = widgets.AddObject("masterClientObj");
    element.masterClientObj = &marker;
    // A child of the marker, so that the creator's name appears and disappears with it.
    element.playerCreatorName = &widgets.Add<engine::Text>("playerCreatorName", &marker);
    marker.SetActive(false);
    element.kills = &widgets.Add<engine::Text>("kills");
    element.deaths = &widgets.Add<engine::Text>("deaths");
    element.ping = &widgets.Add<engine::Text>("ping");
    // Picture and button go on the same object, so switching either one's object affects both. The
    // image handle comes by reference because the row's own field has to be filled.
    const auto iconButton = [&](const char* name, engine::Handle<engine::Image>& image) -> engine::Button& {
      engine::GameObject& object = widgets.AddObject(name);
      object.AddComponent<engine::RectTransform>();
      image = &object.AddComponent<engine::Image>();
      auto& button = object.AddComponent<engine::Button>();
      widgets.Register(name, button);
      return button;
    };
    element.friendButton = &iconButton("friendButton", element.friendButtonIcon);
    element.muteButton = &iconButton("muteButton", element.muteImage);
    element.friendButtonIcon->SetSprite(element.addFriend);
    // Look 0 matches the initial value of mute, which is true.
    element.muteImage->SetSprite(element.muteSprite[0]);
    element.muteImage->SetColor(element.muteColor[0]);
    return row;
  });
}

}  // namespace tavro::game
