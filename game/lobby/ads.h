#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's advertising consent: at each sign-in it starts the adverts,
// asking the player first unless the device is in Russian or Ukrainian or
// the player agreed before (the per-user flag "AdContest").
//
// Widget fields: contestPanel (the question, hidden until asked),
// contestText, contestAgreeButton, contestRefuseButton, contestLearnMoreButton.
class Ads : public engine::Component {
 public:
  static constexpr const char* kContestKey = "AdContest";

  engine::Handle<engine::GameObject> contestPanel;
  engine::Handle<engine::Text> contestText;

  // Builds the component with its consent panel (registered by field name) under parent.
  static Ads& Create(engine::Device& device, engine::GameObject* parent);

  void InitializeAds();
  // The panel's buttons: hide the panel, store the answer, start the adverts.
  void SetContest(bool value);
  // Opens the advertising provider's privacy-policy page.
  void LearnMoreButton();

 private:
  void OnEnable() override;
  void OnDisable() override;

  engine::Subscription loginComplete_;
  std::vector<engine::Subscription> buttonClicks_;
};

}  // namespace tavro::game
