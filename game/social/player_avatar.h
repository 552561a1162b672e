#pragma once

#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

// Shows the local player's avatar wherever the launcher does, and changes
// it: by a checked link (square, at most 256 pixels a side) or by uploading
// a picture to the backend.
class PlayerAvatar : public engine::Component {
 public:
  static constexpr int kMaxLinkedSide = 256;

  engine::Handle<engine::GameObject> changeAvatarPanel;
  engine::Handle<engine::InputField> newAvatarLink;
  engine::Handle<engine::Button> loadNewAvatar;
  engine::Handle<engine::Image> newAvatar;
  engine::Handle<engine::Button> applyNewAvatar;
  engine::Handle<engine::Image> profileAvatar;
  engine::Handle<engine::Image> leftPanelAvatar;
  engine::Handle<engine::Text> newAvatarLess256;
  engine::Handle<engine::Text> newAvatarQuadratic;
  glm::vec4 blackTextColor{0.0f, 0.0f, 0.0f, 1.0f};
  glm::vec4 errorColor{0.9f, 0.2f, 0.2f, 1.0f};
  std::string newCheckedUrl;

  // Builds the component with its change panel (hidden) and the left
  // panel's picture under parent; `profileImage` is the profile screen's.
  static PlayerAvatar& Create(engine::Device& device, engine::GameObject* parent, engine::Image* profileImage);

  void LoadPlayerAvatar();
  void OpenChangeAvatarPanel();
  void CloseChangeAvatarPanel();
  void LoadNewAvatar();
  void ApplyNewAvatar();
  void EnableApplyButton(bool enable);
  // Sends a PNG or JPEG picture to the backend as the new avatar.
  void UploadNewAvatar(const std::string& picture);

 private:
  void OnEnable() override;
  void OnDisable() override;

  void ShowSharedPicture();
  void Blink(engine::Text& text);

  std::vector<engine::Subscription> subscriptions_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
