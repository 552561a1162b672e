#pragma once

#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The first-run intro: a few captioned pictures over a black background, then
// the game's title on white. Shown once per user: it waits for the player to
// be known (sign-in, or the launcher entered again while signed in) and is
// remembered under that user's "NewIntroShown".
class Intro : public engine::Component {
 public:
  struct Element {
    // The picture that replaces the smiley; none keeps it.
    std::string picture;
    float delay = 3.5f;
  };
  static constexpr const char* kTitle = "<size=210><b>Tavro</b></size>";
  static constexpr float kElementFadeSeconds = 0.5f;

  std::vector<Element> elements;
  float introInfoDelay = 4.0f;
  glm::vec4 introTextColor{0.1f, 0.1f, 0.12f, 1.0f};
  engine::Handle<engine::GameObject> introPanel;
  engine::Handle<engine::Image> introBackground;
  engine::Handle<engine::Image> introPicture;
  engine::Handle<engine::Text> introText;

  static Intro& Create(engine::Device& device, engine::GameObject* parent);
  static Intro* Instance(engine::Device& device);

  // Runs the intro when the signed-in user has not seen it.
  void CheckIntro();
  [[nodiscard]] bool IsRunning() const { return running_; }

 private:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  engine::Routine Play();

  bool running_ = false;
  engine::Subscription loginComplete_;
};

}  // namespace tavro::game
