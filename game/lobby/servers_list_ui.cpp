/*
 * Builds the room list screen in one pass and hands its widgets out through the handles of a
 * single ServersListUI component. Every widget hangs under one panel, so hiding that panel hides
 * the whole screen. Static labels get their translated text here, once; texts that depend on a
 * room stay unset for the code that fills the screen. Parents are made before their children,
 * because each creation call takes the parent object.
 */
#include "game/lobby/servers_list_ui.h"

#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

ServersListUI& ServersListUI::Create(engine::Device& device, engine::GameObject& object) {
  auto& ui = object.AddComponent<ServersListUI>();
  auto& widgets = engine::WidgetRegistry::On(object);

  engine::GameObject& panel = widgets.AddObject("serverListPanel");
  ui.serverListPanel = panel;
  ui.serverListHeader = widgets.AddObject("serverListHeader", &panel);
  // The container is made through the device and not the registry, so it is reached through the
  // serverRoot handle.
  ui.serverRoot = device.CreateObject("serverRoot", &panel);
  engine::GameObject& empty = widgets.AddObject("serverListEmpty", &panel);
  ui.serverListEmpty = empty;
  // This label needs no handle: its text is set once and it shows or hides with its parent.
  device.CreateObject("serverListEmptyText", &empty)
      .AddComponent<engine::Text>()
      .SetText(TranslateKey(device, "NoServers"));
  ui.updateServerListButton = widgets.Add<engine::Button>("updateServerListButton", &panel);
  // The icon is a child of the refresh button, so it moves and hides together with it.
  ui.refreshIcon =
      device.CreateObject("refreshIcon", &ui.updateServerListButton->gameObject()).AddComponent<engine::Image>();

  engine::GameObject& info = widgets.AddObject("serverListInfo", &panel);
  ui.serverListInfo = info;
  ui.serverName = widgets.Add<engine::Text>("serverName", &info);
  ui.serverMap = widgets.Add<engine::Text>("serverMap", &info);
  ui.serverPlayers = widgets.Add<engine::Text>("serverPlayers", &info);
  ui.serverPing = widgets.Add<engine::Text>("serverPing", &info);
  ui.serverMode = widgets.Add<engine::Text>("serverMode", &info);
  ui.serverDuration = widgets.Add<engine::Text>("serverDuration", &info);
  ui.serverMapPreview = widgets.Add<engine::Image>("serverMapPreview", &info);
  ui.serverLanguage = widgets.Add<engine::Image>("serverLanguage", &info);
  // Neither this object nor serverListInfo is switched off here, so whoever shows the panel must
  // choose between them.
  ui.serverListInfoEmpty = widgets.AddObject("serverListInfoEmpty", &panel);

  ui.serverConnect = widgets.Add<engine::Button>("serverConnect", &panel);
  // The image and both texts are children of serverConnect; the main text starts as "Connect", and
  // the second line gets no text here.
  ui.createServerButtonImage = widgets.Add<engine::Image>("createServerButtonImage", &ui.serverConnect->gameObject());
  ui.createServerButtonText = widgets.Add<engine::Text>("createServerButtonText", &ui.serverConnect->gameObject());
  ui.createServerButtonText->SetText(TranslateKey(device, "Connect"));
  ui.createServerButtonSubText =
      widgets.Add<engine::Text>("createServerButtonSubText", &ui.serverConnect->gameObject());

  engine::GameObject& password = widgets.AddObject("serverPasswordPanel", &panel);
  ui.serverPasswordPanel = password;
  device.CreateObject("serverPasswordTitle", &password)
      .AddComponent<engine::Text>()
      .SetText(TranslateKey(device, "EnterServerPassword"));
  ui.serverPasswordInput = widgets.Add<engine::InputField>("serverPasswordInput", &password);
  // The password content type masks what the player types.
  ui.serverPasswordInput->SetContentType(engine::ContentType::Password);
  engine::GameObject& error = widgets.AddObject("serverPasswordError", &password);
  ui.serverPasswordError = error;
  device.CreateObject("serverPasswordErrorText", &error)
      .AddComponent<engine::Text>()
      .SetText(TranslateKey(device, "WrongServerPassword"));
  // The error has its own switch apart from the panel, since the password panel opens both with
  // and without it.
  error.SetActive(false);
  ui.serverPasswordConfirmButton = widgets.Add<engine::Button>("serverPasswordConfirmButton", &password);
  password.SetActive(false);
  // The whole panel is hidden last, after everything under it has been built and given its own
  // starting state.
  panel.SetActive(false);
  return ui;
}

}  // namespace tavro::game
