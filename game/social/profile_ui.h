#pragma once

#include "platform/engine/component.h"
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

// The widgets of the profile screen: the own profile with its name change,
// another player's profile with the friendship button, and the profile and
// played-time tabs.
class ProfileUI : public engine::Component {
 public:
  engine::Handle<engine::Text> profileStatus;
  engine::Handle<engine::Text> profileCountry;
  engine::Handle<engine::Text> profileRegisterDate;
  engine::Handle<engine::Text> profileLastActivity;
  engine::Handle<engine::Text> profileLevel;
  engine::Handle<engine::Text> profileTotalPlayed;
  engine::Handle<engine::Text> profileItemsCount;
  engine::Handle<engine::Text> profileFriendsCount;
  engine::Handle<engine::Text> profileReferralsCount;
  engine::Handle<engine::Text> profileAwardsCount;
  engine::Handle<engine::Text> profileName;
  engine::Handle<engine::Image> profileAvatar;
  engine::Handle<engine::InputField> profileNewNameField;
  engine::Handle<engine::Button> profileNewNameApply;
  engine::Handle<engine::Text> profileNewNameError;
  engine::Handle<engine::GameObject> profileNewNamePanel;
  engine::Handle<engine::GameObject> profileNewNameLoading;
  engine::Handle<engine::GameObject> profileInventoryEmpty;
  engine::Handle<engine::GameObject> profileAwardsEmpty;
  engine::Handle<engine::GameObject> myProfilePanel;
  engine::Handle<engine::GameObject> otherProfilePanel;
  engine::Handle<engine::GameObject> loadingProfile;
  engine::Handle<engine::GameObject> changeStatus;
  engine::Handle<engine::InputField> profileStatusField;
  engine::Handle<engine::Button> profileStatusApply;
  engine::Handle<engine::GameObject> profileSendGiftPanel;
  engine::Handle<engine::Button> profileFriendshipButton;
  engine::Handle<engine::Text> profileFriendshipText;
  engine::Handle<engine::Button> profileButton;
  engine::Handle<engine::Button> statsButton;
  engine::Handle<engine::GameObject> profileInventoryRoot;
  engine::Handle<engine::GameObject> profilePanel;
  engine::Handle<engine::GameObject> statsPanel;
  engine::Handle<engine::GameObject> statsRoot;
  engine::Handle<engine::Text> tottalPlayedTime;
  engine::Handle<engine::Text> profileButtonText;
  engine::Handle<engine::Text> statsButtonText;

  // Builds the screen on `object`, its widgets registered by field name; the
  // screen and the name panel start hidden.
  static ProfileUI& Create(engine::Device& device, engine::GameObject& object);
};

}  // namespace tavro::game
