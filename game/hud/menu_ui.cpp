/*
 * Builds the whole in-match menu as a tree of objects and returns a MenuUI filled with handles to
 * its parts. A MenuBuilder creates the objects and puts named widgets on one registry at the
 * menu's root, while helpers add the player list, the touch-button editor and the exit buttons of
 * each page. BuildMenuUI calls them page by page, and the order matters: pages and their exit
 * buttons are later found by index. The arrays are registered at the end, when they are complete.
 */
#include "game/hud/menu_ui.h"

#include <array>

#include "game/hud/drag.h"
#include "game/hud/touch_button_layout.h"
#include "game/hud/ui_controller.h"
#include "game/hud/ui_player_list.h"
#include "game/hud/ui_player_list_element.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// Rows of the player list: a room holds at most ten players.
constexpr int kPlayerListRows = 10;

// Creates the menu's objects and registers them on the menu's registry.
class MenuBuilder {
 public:
  // The registry sits on the menu's root, so a widget is found there by name however deep in the
  // tree its object is. The builder only holds references, so device and root must outlive it.
  MenuBuilder(engine::Device& device, engine::GameObject& root)
      : device_(device), widgets_(engine::WidgetRegistry::On(root)) {}

  // Creates without registering, for objects that repeat a name or are reached another way, such
  // as the team headers and the main page.
  engine::GameObject& Object(const char* name, engine::GameObject& parent) {
    return device_.CreateObject(name, &parent);
  }

  engine::GameObject& Panel(const char* name, engine::GameObject& parent) {
    engine::GameObject& panel = Object(name, parent);
    widgets_.Register(name, panel);
    return panel;
  }

  // Leaves the text unset, unlike Label, which writes a translated string.
  engine::Text& Text(const char* name, engine::GameObject& parent) {
    auto& text = Object(name, parent).AddComponent<engine::Text>();
    widgets_.Register(name, text);
    return text;
  }

  // A button with a translated label; registered under its name unless it
  // belongs to an array field.
  engine::Button& Button(const char* name, engine::GameObject& parent, const char* labelKey, bool registered = true) {
    engine::GameObject& object = Object(name, parent);
    object.AddComponent<engine::RectTransform>();
    object.AddComponent<engine::Image>();
    auto& button = object.AddComponent<engine::Button>();
    Label(object, labelKey);
    // The exit buttons repeat one name on several pages, so they skip this and are registered as
    // arrays once all pages exist.
    if (registered) widgets_.Register(name, button);
    return button;
  }

  // The slider component sits on the row object itself and the label on a child. Only the range is
  // set here, not a value.
  engine::Slider& Slider(const char* name, engine::GameObject& parent, const char* labelKey, float min, float max) {
    engine::GameObject& row = Object(name, parent);
    Label(row, labelKey);
    auto& slider = row.AddComponent<engine::Slider>();
    slider.SetMinValue(min);
    slider.SetMaxValue(max);
    widgets_.Register(name, slider);
    return slider;
  }

  // The key is translated once, at build time, and only the resulting text is stored. The label
  // object is not registered, so it has to be reached through its parent, as BuildButtonsEditor
  // does for the save button.
  engine::Text& Label(engine::GameObject& parent, const char* key) {
    auto& label = Object("label", parent).AddComponent<engine::Text>();
    label.SetText(TranslateKey(device_, key));
    return label;
  }

  engine::WidgetRegistry& widgets() { return widgets_; }

 private:
  engine::Device& device_;
  engine::WidgetRegistry& widgets_;
};

// The players page: the room at the top, then three team headers and the
// pre-made rows the list lays out below them.
void BuildPlayersList(MenuBuilder& build, engine::Device& device, engine::GameObject& page, MenuUI& ui) {
  auto& list = page.AddComponent<UIPlayerList>();
  ui.playerList = &list;
  list.roomName = &build.Text("roomName", page);
  list.round = &build.Text("round", page);
  list.players = &build.Text("players", page);
  engine::GameObject& root = build.Panel("playersListRoot", page);
  ui.playersListRoot = &root;
  // The position is the index in teamHeaders and in the registry: 0 is the spectators, 1 the first
  // team and 2 the second.
  constexpr std::array<const char*, 3> kHeaderKeys{"Spectators", "First team", "Second team"};
  for (std::size_t team = 0; team < kHeaderKeys.size(); ++team) {
    engine::GameObject& header = build.Object("teamHeader", root);
    build.Label(header, kHeaderKeys[team]);
    build.widgets().Register("teamHeaders", team, header);
    list.teamHeaders[team] = &header;
  }
  // The rows are created up front and switched off, so the list has ten elements to fill without
  // creating objects.
  for (int row = 0; row < kPlayerListRows; ++row) {
    engine::GameObject& object =
        device.Instantiate(UIPlayerListElement::kTemplate, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), &root);
    object.transform().SetLocalScale(glm::vec3(1.0f));
    // The row template must carry a UIPlayerListElement, since the pointer is dereferenced below
    // without a check.
    auto* element = object.GetComponent<UIPlayerListElement>();
    list.elements.emplace_back(element);
    build.widgets().Register("playerListElements", static_cast<std::size_t>(row), *element);
    object.SetActive(false);
  }
}

void BuildButtonsEditor(MenuBuilder& build, engine::GameObject& settings, MenuUI& ui) {
  engine::GameObject& editor = build.Panel("buttonsEditor", settings);
  auto& layout = editor.AddComponent<UIController>();
  // Must come before the loop, which creates one button for each entry the layout holds.
  ApplyTouchButtonLayout(layout);
  // The index is the button's id everywhere: entry 3 is registered as editorButtons 3, its Drag
  // reports id 3, and its object is stored in layout.buttons[3].element. Reordering the entries
  // changes all of these together.
  for (std::size_t id = 0; id < layout.buttons.size(); ++id) {
    engine::GameObject& button = build.Object(layout.buttons[id].name.c_str(), editor);
    button.AddComponent<engine::RectTransform>();
    button.AddComponent<engine::Image>().SetSprite(layout.buttons[id].name);
    build.widgets().Register("editorButtons", id, button.AddComponent<engine::Button>());
    auto& drag = button.AddComponent<Drag>();
    drag.id = static_cast<int>(id);
    drag.controller = &layout;
    layout.buttons[id].element = &button;
  }
  // Runs after the loop, when each entry already has its element.
  layout.LoadButtonsImages();
  ui.buttonsEditor = &layout;
  ui.saveButtons = &build.Button("saveButtons", editor, "SaveButtons");
  // The header is the label that Button created under the save button, so the controller and the
  // button share one text.
  layout.saveButtonsHeader = ui.saveButtons->gameObject().GetComponentInChildren<engine::Text>(true);
  build.widgets().Register("saveButtonsHeader", layout.saveButtonsHeader);
  ui.resetButtons = &build.Button("resetButtons", editor, "ResetButtons");
  ui.transparencyButton = &build.Button("transparencyButton", editor, "Transparency");
}

// Every page but the main menu leads back to it, and every page can close the menu.
void AddPageExits(MenuBuilder& build, engine::GameObject& page, MenuUI& ui, bool backToMenu) {
  // The main page has no back button, so the two arrays are offset by one: the settings page,
  // number 2, has closeButtons[2] but backToMenuButtons[1].
  if (backToMenu) ui.backToMenuButtons.emplace_back(&build.Button("backToMenuButton", page, "Back", false));
  ui.closeButtons.emplace_back(&build.Button("closeButton", page, "Close", false));
}

}  // namespace

// Pages are built in the order of the page constants in MenuUI, and AddPageExits is called once
// for each, so closeButtons follows the page numbers. Moving a page's block means checking these
// indices and the menuPanels list.
MenuUI BuildMenuUI(engine::Device& device, engine::GameObject& parent) {
  MenuUI ui;
  engine::GameObject& root = device.CreateObject("menuUI", &parent);
  MenuBuilder build(device, root);
  ui.root = &root;
  // A child of the root and not of menuPanel, so it stays active while the menu is hidden.
  ui.openMenuButton = &build.Button("openMenuButton", root, "Menu");
  engine::GameObject& menu = build.Panel("menuPanel", root);
  ui.menuPanel = &menu;

  engine::GameObject& main = build.Object("mainMenuPanel", menu);
  ui.serverName = &build.Text("serverName", main);
  ui.serverGame = &build.Text("serverGame", main);
  ui.playersListMenuButton = &build.Button("playersListMenuButton", main, "Players");
  ui.rulesMenuButton = &build.Button("rulesMenuButton", main, "Rules");
  ui.voteMenuButton = &build.Button("voteMenuButton", main, "Vote");
  ui.settingsMenuButton = &build.Button("settingsMenuButton", main, "Settings");
  ui.quitMenuButton = &build.Button("quitMenuButton", main, "Quit");
  ui.continueMenuButton = &build.Button("continueMenuButton", main, "Continue");
  AddPageExits(build, main, ui, false);

  engine::GameObject& players = build.Panel("playersListPanel", menu);
  ui.playersListPanel = &players;
  BuildPlayersList(build, device, players, ui);
  AddPageExits(build, players, ui, true);

  engine::GameObject& settings = build.Panel("settingsPanel", menu);
  ui.settingsPanel = &settings;
  ui.sensitivity = &build.Slider("sensitivity", settings, "Sensitivity", 0.1f, 10.0f);
  ui.sound = &build.Slider("sound", settings, "Sound", 0.0f, 1.0f);
  ui.music = &build.Slider("music", settings, "Music", 0.0f, 1.0f);
  ui.voiceChat = &build.Slider("voiceChat", settings, "VoiceChat", 0.0f, 1.0f);
  BuildButtonsEditor(build, settings, ui);
  AddPageExits(build, settings, ui, true);

  engine::GameObject& vote = build.Object("voteMenuPanel", menu);
  engine::GameObject& variants = build.Object("voteVariants", vote);
  // The group covers only the two vote choices. The page's exit buttons are added to the vote page
  // itself, so dimming the group does not touch them.
  ui.voteVariants = &variants.AddComponent<engine::CanvasGroup>();
  build.widgets().Register("voteVariants", ui.voteVariants);
  ui.removePlayerButton = &build.Button("removePlayerButton", variants, "RemovePlayer");
  ui.changeMapButton = &build.Button("changeMapButton", variants, "ChangeMap");
  AddPageExits(build, vote, ui, true);

  engine::GameObject& removePlayer = build.Object("removePlayerVotePanel", menu);
  // Created empty, as the parent for the candidate rows.
  ui.voteListRoot = &build.Panel("voteListRoot", removePlayer);
  AddPageExits(build, removePlayer, ui, true);

  engine::GameObject& rulesPage = build.Panel("rulesPanel", menu);
  ui.rulesPanel = &rulesPage;
  ui.rules = &build.Text("rules", rulesPage);
  AddPageExits(build, rulesPage, ui, true);

  // The order must match the page constants: menuPanels[kVotePage], index 3, has to be the vote
  // page. A new page needs its constant, its place here and a new kPageCount.
  ui.menuPanels = {&main, &players, &settings, &vote, &removePlayer, &rulesPage};
  // Registered last because the button vectors grow with each page and are only complete now.
  build.widgets().RegisterArray("menuPanels", ui.menuPanels);
  build.widgets().RegisterArray("closeButtons", ui.closeButtons);
  build.widgets().RegisterArray("backToMenuButtons", ui.backToMenuButtons);
  // Hides all six pages through their parent; the pages' own active flags are left as they are.
  menu.SetActive(false);
  return ui;
}

}  // namespace tavro::game
