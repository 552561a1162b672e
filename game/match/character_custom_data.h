#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

class PlayerNetworkController;

// What the modes make of a player for everyone to see, on every copy of a
// networked character: the palette colour and the disguise name. The modes
// write it when they set a player up; panels and look rays read it.
//
// A disguise changes only this identity, never the role: the owner sends the
// ids in PhotonSetupMurderPlayer and every remote copy hands itself to the
// mode's SetupPlayer again, so nobody's hit points are re-applied.
class CharacterCustomData : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  static constexpr std::string_view kSetupMurderPlayer = "PhotonSetupMurderPlayer";

  ~CharacterCustomData() override;

  // Index into the mode's colour palette, and the colour it stands for.
  int playerColorId = 0;
  glm::vec4 playerColor{1.0f};
  // Index of the translated disguise name, and its text ("" while none).
  int subNameId = -1;
  std::string subName;

  void SetColorId(int id) { playerColorId = id; }
  void SetColor(const glm::vec4& color) { playerColor = color; }
  void SetSubNameId(int id) { subNameId = id; }
  void SetSubName(std::string name) { subName = std::move(name); }

  // On the owner's copy: tells the other peers the current colour and
  // disguise name (after a disguise).
  void ShareIdentity();
  // Applies an identity the owner sent: stores the ids and lets the mode
  // present them. The owner's own copy ignores it.
  void PhotonSetupMurderPlayer(int colorId, int nameId);

  // ---- investigation: traitor marks, health wording, identified bodies ----
  static constexpr std::string_view kIdentifyBody = "PhotonIdentifyBody";
  static constexpr std::size_t kHealthClasses = 4;

  // Shown over the character to fellow traitors only.
  engine::Handle<engine::GameObject> traitorHighlighter;
  // The words and colours of the health classes, healthiest first.
  std::array<glm::vec4, kHealthClasses> healthColors{};
  std::array<std::string, kHealthClasses> healthTexts{};
  glm::vec4 currentHealthColor{1.0f};
  std::string currentHealthText;
  // Somebody inspected this body in the current life.
  bool identifiedBody = false;
  // Game time of the last death; 0 while alive.
  double timeWhenDead = 0.0;

  // The class of `health` out of a role's `fullHealth`: 0 at (nearly) full
  // health, 1 lightly hurt, 2 badly hurt, 3 below a third.
  [[nodiscard]] static std::size_t HealthClass(int health, int fullHealth);
  // Picks the current health text and colour from the character's hit points.
  void SetHealthPropeties();
  // Tells every peer, this one included, that the local player found this body.
  void IdentifyBody();
  // Marks the body identified and shows the finding in the local status
  // feed, once per life however many peers inspect it.
  void PhotonIdentifyBody(const std::string& finder);

 private:
  void Awake() override;
  void OnDestroy() override;
  // The owner brings a newcomer up to date with a disguise name given this round.
  void OnPlayerEnteredRoom(const realtime::Player& player) override;

  engine::Handle<PlayerNetworkController> player_;
  engine::Subscription realtimeNotices_;
  engine::Subscription died_;
  engine::Subscription newLife_;

  // ---- hide and seek: who may catch, and the catcher outfit ----
 public:
  // The owner's copy may catch hiders by looking at them (seekers, team 2).
  bool canCatch = false;
  // The catcher outfit, shown exactly while the character is a seeker.
  engine::Handle<engine::GameObject> playerCatcher;

 private:
  // After every role set-up in hide and seek: the catch permission on the
  // owner, the outfit on every copy.
  void SetupCatcher();
  engine::Subscription catcherSetup_;
};

}  // namespace tavro::game
