#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::game {

class KillerUI;

// Opens and closes the kill pop-up of the local player while it waits to
// respawn, counting the seconds down.
class KillerViewController : public engine::Component {
 public:
  engine::Handle<KillerUI> killerUI;

  // killerActor names the killer in the room (none when nobody is there by
  // that number); with findKiller the spectator camera turns to the killer.
  void OpenKillPopup(int killerActor, const std::string& weaponName, int respawnTime, bool findKiller);
  void CloseKillPopup();

 private:
  engine::Routine Countdown(int respawnTime);
};

}  // namespace tavro::game
