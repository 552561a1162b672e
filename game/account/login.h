/*
 * Holds the handles to the sign-in widgets and the subscriptions that drive them. Awake fills the
 * handles, OnEnable connects the login results, and Start schedules the automatic sign-in. After
 * that, button presses and backend events run the public methods, which can also be called
 * directly.
 */
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
class InputField;
class Text;
class Toggle;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's sign-in screen: sign in, register, ask for a password-reset
// mail, sign in automatically 0.1 s after start with the remembered login,
// and show why an attempt failed. Its widgets are registered by field name.
class Login : public engine::Component {
 public:
  // Error markers, one per input field.
  static constexpr std::size_t kLoginNameFlag = 0;
  // These constants index errorFlags, and the error tables in login.cpp use them too, so
  // renumbering one moves its marker everywhere.
  static constexpr std::size_t kLoginPasswordFlag = 1;
  static constexpr std::size_t kRegisterNameFlag = 2;
  static constexpr std::size_t kRegisterEmailFlag = 3;
  static constexpr std::size_t kRegisterPasswordFlag = 4;

  // If this is set before Awake, no layout is built and none of the other handles is filled in.
  engine::Handle<engine::GameObject> mainPanel;
  engine::Handle<engine::GameObject> loginPanel;
  engine::Handle<engine::GameObject> registerPanel;
  engine::Handle<engine::GameObject> resetPasswordPanel;
  engine::Handle<engine::GameObject> resetPasswordCompletePanel;
  engine::Handle<engine::GameObject> introLoadingPanel;
  engine::Handle<engine::InputField> loginName;
  engine::Handle<engine::InputField> loginPassword;
  engine::Handle<engine::InputField> registerName;
  engine::Handle<engine::InputField> registerEmail;
  engine::Handle<engine::InputField> registerPassword;
  engine::Handle<engine::InputField> resetPasswordEmail;
  engine::Handle<engine::Toggle> loginRemember;
  engine::Handle<engine::Text> errorInfo;
  // Must have room for every flag constant above; HiglightErrorField throws for an index beyond
  // it.
  std::array<engine::Handle<engine::GameObject>, 5> errorFlags;
  // Read by OpenResetPasswordPanel to choose between the form and the confirmation.
  bool isResetEmailSent = false;

  void LoginButton();
  void LoginWithUsername(const std::string& user, const std::string& password);
  void Register();
  void RegisterNewAccount(const std::string& user, const std::string& pass, const std::string& email);
  void SendResetEmail();
  void SetRememberToggle(bool val);
  void OpenLoginPanel();
  void OpenRegisterPanel();
  void OpenResetPasswordPanel();
  void CloseLoginPanel();
  void ActiveIntroLoading(bool active);
  void CheckLogin();
  // Takes a backend error code; one without a table entry is ignored.
  void OnLoginError(int error);
  void OnRegistrationError(int error);
  void HiglightErrorField(int error);
  void SetErrorField(const std::string& text);
  void ClearErrorFields();

 private:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

  void BuildLayout();
  void ShowOnly(const engine::Handle<engine::GameObject>& panel);

  // Made once with the layout and, unlike the subscriptions below, not reset in OnDisable.
  std::vector<engine::Subscription> buttonClicks_;
  // This and the next two are held only between OnEnable and OnDisable.
  engine::Subscription loginCompleteMessage_;
  engine::Subscription loginErrors_;
  engine::Subscription registrationErrors_;
};

}  // namespace tavro::game
