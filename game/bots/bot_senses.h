#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "game/combat/hit_box.h"

namespace tavro::game {

class PlayerNetworkController;
class WeaponBoxScript;

// What a bot perceives of its own device, and only that: its character and
// view, the characters and weapon boxes its device shows, the held weapon's
// ammunition as the weapon read-outs show it, and sight lines against the
// device's physics.
// Sight lines are rationed per decision, so a crowded scene cannot make a
// decision expensive. Needs the bot's device current.
class BotSenses {
 public:
  static constexpr int kRaysPerThink = 10;

  // The held weapon's read-out: a knife has no magazine.
  struct Ammo {
    bool melee = false;
    int inMagazine = 0;
    int magazine = 0;
    int reserve = 0;
  };

  // A weapon box as the screen shows it.
  struct BoxView {
    bool onScreen = false;
    glm::vec3 position{0.0f};
    // Where the look ray finds the box: the centre of its pick-up collider.
    glm::vec3 lookTarget{0.0f};
    bool closed = false;
    // The name of the weapon model an open box shows; none once emptied.
    std::optional<std::string> shownModel;
  };

  void BeginThink() { raysLeft_ = kRaysPerThink; }
  [[nodiscard]] int RaysLeft() const { return raysLeft_; }

  // The device's own character, or null.
  [[nodiscard]] static PlayerNetworkController* Me();
  // The other characters the device shows, alive or not.
  [[nodiscard]] static std::vector<PlayerNetworkController*> Others();
  [[nodiscard]] static bool Alive(const PlayerNetworkController& character);
  [[nodiscard]] static int Team(const PlayerNetworkController& character);
  [[nodiscard]] static glm::vec3 Position(const PlayerNetworkController& character);
  [[nodiscard]] static glm::vec3 Eyes(const PlayerNetworkController& character);
  // The centre of the character's hit zone, or its eyes when it shows none.
  [[nodiscard]] static glm::vec3 ZoneCentre(const PlayerNetworkController& character, HitBox::HitBoxType zone);
  // The character shows a weapon in its hands.
  [[nodiscard]] static bool ArmedVisibly(const PlayerNetworkController& character);

  [[nodiscard]] static BoxView Box(const WeaponBoxScript& box);

  // The device's own character holds any weapon.
  [[nodiscard]] static bool HoldsWeapon();
  [[nodiscard]] static std::optional<Ammo> HeldAmmo();
  // The held weapon is out, not hidden away.
  [[nodiscard]] static bool WeaponShown();
  [[nodiscard]] static int Health();

  // Nothing solid between the points; none once this decision's rays are spent.
  [[nodiscard]] std::optional<bool> Clear(const glm::vec3& from, const glm::vec3& to);
  // A hit zone of the character is in sight from `eyes`: the point to aim at, or none.
  [[nodiscard]] std::optional<glm::vec3> Sighted(const glm::vec3& eyes, const PlayerNetworkController& character);

 private:
  int raysLeft_ = kRaysPerThink;
};

}  // namespace tavro::game
