/*
 * Fills the kill pop-up and runs its respawn countdown as a named routine. Opening looks up the
 * killer, writes the texts, logs the event and restarts the countdown; closing stops the countdown
 * and hides the panel.
 */
#include "game/hud/killer_view_controller.h"

#include <nlohmann/json.hpp>

#include "game/hud/killer_ui.h"
#include "game/match/game_controller.h"
#include "game/match/match_event_log.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// Starting and stopping must use the same name, or a running countdown would not be found.
constexpr std::string_view kCountdownRoutine = "Countdown";

}  // namespace

void KillerViewController::OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime,
                                         bool findKiller) {
  // Stays empty without a realtime client or a matching player; the pop-up still opens with a
  // blank name.
  std::string killerName;
  if (const auto* client = RealtimeOf(device()); client != nullptr) {
    if (const realtime::Player* player = client->GetPlayer(killerActor)) {
      killerName = PlayerPropertiesExtensions::ShownName(*player);
    }
  }
  const std::string weaponText = TranslateKey(device(), "Kill from") + " <b>" + weaponName + "</b>";
  if (killerUI) {
    killerUI->Show();
    if (killerUI->killer) killerUI->killer->SetText(killerName);
    if (killerUI->killerWeapon) killerUI->killerWeapon->SetText(weaponText);
  }
  LogMatchEvent(
      "kill_popup",
      {{"killer", killerName}, {"weapon", weaponText}, {"respawn", respawnTime}, {"find_killer", findKiller}});
  // An earlier countdown must end first, or two routines would write to the same text.
  StopRoutine(kCountdownRoutine);
  if (isActiveAndEnabled()) StartRoutine(std::string(kCountdownRoutine), Countdown(respawnTime));
  if (findKiller) {
    if (auto* controller = GameController::Instance()) controller->SetSpectateCamera(killerActor);
  }
}

void KillerViewController::CloseKillPopup() {
  StopRoutine(kCountdownRoutine);
  if (killerUI) killerUI->Hide();
  LogMatchEvent("kill_popup_closed");
}

engine::Routine KillerViewController::Countdown(int respawnTime) {
  // A respawnTime of 3 writes 3, 2 and 1 a second apart and ends one second after the 1. Zero or
  // less writes nothing.
  for (int i = 0; i < respawnTime; ++i) {
    if (killerUI && killerUI->timeBeforeRespawn) killerUI->timeBeforeRespawn->SetText(std::to_string(respawnTime - i));
    co_await engine::WaitForSeconds{1.0f};
  }
}

}  // namespace tavro::game
