#include "game/social/dialog_header.h"

#include <fmt/format.h>

#include "game/account/backend.h"
#include "game/match/translate_key.h"
#include "game/social/chat.h"
#include "game/social/dialog.h"
#include "game/social/message.h"
#include "game/social/profile.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

DialogHeader& DialogHeader::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& object = device.CreateObject("DialogHeader", &parent);
  auto& row = object.AddComponent<DialogHeader>();
  auto& widgets = engine::WidgetRegistry::On(object);
  row.background = widgets.Add<engine::Image>("background");
  row.avatar = widgets.Add<engine::Image>("avatar");
  row.icon = widgets.Add<engine::Image>("icon");
  row.dialogName = widgets.Add<engine::Text>("dialogName");
  row.lastMessage = widgets.Add<engine::Text>("lastMessage");
  row.favorite = widgets.AddObject("favorite");
  row.timeCount = widgets.Add<engine::Text>("timeCount");
  engine::GameObject& countPanel = widgets.AddObject("newMessagesCountPanel");
  row.newMessagesCountPanel = countPanel;
  row.newMessagesCount = widgets.Add<engine::Text>("newMessagesCount", &countPanel);
  row.openButton = widgets.Add<engine::Button>("openButton");
  row.pressed_ = row.openButton->onClick.Subscribe([&row] { row.OpenDialog(); });
  return row;
}

void DialogHeader::Setup(int newId, Dialog& newDialog) {
  id = newId;
  dialog = &newDialog;
  iconURL = Backend::GetFriendAvatartURL(newDialog.memberName).value_or(newDialog.avatarURL);
  dialogName->SetText(newDialog.memberName);
  UpdateData();
}

void DialogHeader::OnEnable() {
  // The picture is the avatar URL's; the drawing side fetches it.
  if (avatar && !iconURL.empty()) avatar->SetSprite(iconURL);
}

void DialogHeader::UpdateData() {
  if (dialog == nullptr) return;
  Message last;
  last.text = dialog->GetLastMessageText();
  std::string line;
  if (!last.text.empty()) {
    line = last.GetType() == Message::Type::sticker ? TranslateKey(device(), "Stiсker") : last.Content();
    if (dialog->GetLastMessageSender() == Backend::GetPlayerDisplayName()) {
      line = TranslateKey(device(), "You") + " : " + line;
    }
  }
  lastMessage->SetText(line);
  timeCount->SetText(dialog->GetLastMessageTime());
  favorite->SetActive(dialog->isFavorite);
  const int count = dialog->GetNewMessagesCount();
  newMessagesCountPanel->SetActive(count > 0);
  newMessagesCount->SetText(count > 0 ? fmt::format("+{}", count) : std::string());
}

void DialogHeader::OpenProfile() {
  if (!dialogName) return;
  const auto playerId = Backend::GetFriendPlayfabId(dialogName->text());
  if (!playerId) return;
  if (Profile* profile = Profile::Instance(device())) profile->LoadFriendProfile(*playerId);
}

void DialogHeader::OpenDialog() {
  if (auto* chat = device().world().FindObjectOfType<Chat>()) chat->OpenDialog(id);
}

}  // namespace tavro::game
