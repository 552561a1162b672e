#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace tavro::engine

namespace tavro::game {

class ReferralsListElement;

// The launcher's referrals screen. A player's referral code is their player
// id: a new player enters the code of whoever brought them, the server links
// the two and grants a badge whose annotation names the referrer. The screen
// shows who referred this player (or the code entry), and the players this
// one referred, loaded ten at a time.
class Referrals : public engine::Component {
 public:
  static constexpr std::size_t kProfilesPerCall = 10;
  static constexpr float kLoadMoreDelaySeconds = 4.0f;

  std::string badgeName = "referralBadge";
  std::string referralCode;
  std::vector<std::string> referralsIds;
  std::vector<std::string> toSendIds;
  int referralsCount = 0;
  int currentReferralId = 0;

  engine::Handle<engine::Text> myReferralsCount;
  engine::Handle<engine::Text> myReferralsCode;
  engine::Handle<engine::InputField> inputReferralCode;
  engine::Handle<engine::Button> redeemReferralButton;
  // The localized reason the server gave for refusing a code.
  engine::Handle<engine::Text> errorReferralCode;
  engine::Handle<engine::GameObject> referredByPanel;
  engine::Handle<engine::GameObject> otherReferralPanel;
  engine::Handle<engine::Text> myReferralName;
  engine::Handle<engine::Image> myReferralIcon;
  engine::Handle<engine::GameObject> myReferralLoading;
  engine::Handle<engine::GameObject> referralsListRoot;
  engine::Handle<engine::GameObject> referralsListEmpty;
  engine::Handle<engine::Button> referralsListLoadMore;
  std::vector<engine::Handle<ReferralsListElement>> referralsList;

  // Builds the controller and its (hidden) screen under parent and registers
  // it as the launcher's referrals panel.
  static Referrals& Create(engine::Device& device, engine::GameObject* parent);
  static Referrals* Instance(engine::Device& device);

  // Shows the screen and loads it afresh.
  void Open();
  void Close();
  [[nodiscard]] bool IsOpen() const;

  void LoadReferral();
  void SearchForReferralBadge();
  void RedeemReferralCode();
  void LoadMyReferral();
  void LoadMyReferralProfile();
  void LoadReferalsCount();
  void LoadReferralsProfiles();
  void ShareReferralCode();
  [[nodiscard]] int GetReferralsCount() const { return referralsCount; }
  // A redemption is waiting for the server's answer.
  [[nodiscard]] bool IsRedeeming() const { return redeeming_; }

 private:
  void ShowRedeemAnswer(const nlohmann::json& result);
  void ShowReferralsPage(std::size_t sent, const nlohmann::json& accounts);
  engine::Routine ShowLoadMoreLater();

  engine::Handle<engine::GameObject> screen_;
  bool redeeming_ = false;
  // Each load of the screen starts a new generation; answers of older ones are dropped.
  int generation_ = 0;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
