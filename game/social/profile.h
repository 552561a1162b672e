#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/backend/records.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class Item;
class ProfileStatsElement;
class ProfileUI;

// The launcher's profile screen: the local player's own profile (name and
// its change, level, dates, inventory, played time per mode) and another
// player's, fetched from the backend, with the friendship button.
class Profile : public engine::Component {
 public:
  // What the last fetch of another player's profile answered.
  struct FetchedProfile {
    std::string playerId;
    std::string displayName;
    std::string avatarUrl;
    std::optional<backend::Timestamp> created;
    std::optional<backend::Timestamp> lastLogin;
    std::string country;
    std::vector<backend::ItemInstance> inventory;
    std::int64_t xp = 0;
    int referrals = 0;
    std::optional<std::string> status;
  };
  enum class Friendship { hidden, accept, requested, add };

  engine::Handle<ProfileUI> ui;
  glm::vec4 disabledColor{0.55f, 0.57f, 0.62f, 1.0f};
  bool nowLoadingProfile = false;
  std::optional<FetchedProfile> getResult;
  std::vector<engine::Handle<engine::GameObject>> profileInventoryElements;
  std::vector<const Item*> profileItems;
  std::vector<engine::Handle<ProfileStatsElement>> profileStatsElements;

  // Builds the controller and its (hidden) screen under parent.
  static Profile& Create(engine::Device& device, engine::GameObject* parent);
  static Profile* Instance(engine::Device& device);

  // Opens the screen on the own profile.
  void Open();
  void Close();
  [[nodiscard]] bool IsOpen() const;

  void LoadPlayerProfile();
  void LoadFriendProfile(const std::string& playerId);
  void SelectProfile();
  void SelectStats();
  void EnableStats(bool enable);
  void ActiveChangeNamePanel(bool active);
  void SetNewName();
  void SetActiveSendGift(bool active);
  // Stores the typed status on the backend, where other players read it.
  void SetStatus();
  void ProfileFriendshipButton();
  // A fetch failed: the loading marker goes and the screen closes.
  void ErrorOnLoadingProfile();
  // The button's state for the fetched player, by the backend's friend list.
  [[nodiscard]] Friendship FriendshipState() const;
  void UpdateFriendshipButton();

  // "12/25/2026": a date as the profile shows it.
  static std::string ShortDate(const std::optional<backend::Timestamp>& time);

 private:
  void OnEnable() override;
  void OnDisable() override;

  void FillOwnProfile();
  void FillPlayedTime();
  void FillInventory(const std::vector<backend::ItemInstance>& inventory);
  void ShowFetched(const FetchedProfile& fetched);
  void ShowScreen(bool show);

  engine::Handle<engine::GameObject> screen_;
  std::optional<std::string> ownStatus_;
  std::vector<engine::Subscription> subscriptions_;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
