#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// Asks the player to update when the backend's "Version" is none of the
// versions this client accepts. The last accepted version is the client's own.
class VersionControl : public engine::Component {
 public:
  std::vector<std::string> currentVersions;
  engine::Handle<engine::Text> version;
  engine::Handle<engine::GameObject> updateGamePanel;
  std::string googlePlayLink;

  const std::vector<std::string>& CurrentVersions() const { return currentVersions; }

  // Runs on Backend::OnLoginComplete while the component is enabled.
  void LoadVersion();
  void UpdateApp();

 private:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  engine::Subscription loginComplete_;
  engine::Subscription updateClicked_;
};

}  // namespace tavro::game
