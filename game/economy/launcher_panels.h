#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's main panels, by the values the launcher shell numbers them with.
enum class LauncherPanel {
  Games = 0,
  Profile = 1,
  Friends = 2,
  Inventory = 3,
  Shop = 4,
  Missions = 5,
  Deals = 6,
  Referrals = 7,
  Awards = 8,
  Messages = 9,
  Leaderboard = 10,
  Customization = 11,
  Equipment = 12,
  OtherProfile = 13,
};

// The launcher shell's panel switcher as the screens see it: each screen
// registers what opening and closing its panel does, and any screen opens
// another through it (a case screen sends the player to the shop) without
// knowing the other's type. One panel is current at a time; opening it
// again changes nothing.
class LauncherPanels : public engine::Component {
 public:
  static constexpr std::size_t kPanelCount = 14;

  static LauncherPanels& Create(engine::Device& device, engine::GameObject* parent);
  // The device's switcher; none outside the launcher.
  static LauncherPanels* Instance(engine::Device& device);

  // Replaces what the panel does when opened and closed.
  void Register(LauncherPanel panel, std::function<void()> open, std::function<void()> close = {});
  // Makes `open` and `close` of the screen the panel's actions on the
  // device's switcher (none outside the launcher); they do nothing once the
  // screen is gone.
  template <class Screen>
  static void RegisterScreen(engine::Device& device, LauncherPanel panel, Screen& screen, void (Screen::*open)(),
                             void (Screen::*close)()) {
    LauncherPanels* panels = Instance(device);
    if (panels == nullptr) return;
    engine::Handle<Screen> guarded(screen);
    panels->Register(
        panel,
        [guarded, open] {
          if (Screen* shown = guarded.Get()) (shown->*open)();
        },
        [guarded, close] {
          if (Screen* shown = guarded.Get()) (shown->*close)();
        });
  }
  // Closes the current panel and opens `panel`; nothing when it is current.
  void OpenPanel(LauncherPanel panel);
  // Raised after every switch with the closed and the opened panel, after
  // both screens' actions ran: the shell's own part (left bar, music) hangs here.
  engine::Event<LauncherPanel, LauncherPanel> onSwitched;
  [[nodiscard]] LauncherPanel CurrentPanel() const { return currentPanel_; }

  // Plays one of the launcher's interface sounds ("Menu Button", "List Button").
  void PlaySound(std::string_view name) const;

 private:
  struct Actions {
    std::function<void()> open;
    std::function<void()> close;
  };

  std::array<Actions, kPanelCount> actions_;
  // The shell starts on the messages panel, so the first opening closes it.
  LauncherPanel currentPanel_ = LauncherPanel::Messages;
};

}  // namespace tavro::game
