/*
 * Builds the sign-in widgets in code and turns their presses into backend requests. Button
 * handlers read the input fields and pass the text on; registration checks it locally before
 * anything is sent. Results come back through the backend's error events and the OnLoginComplete
 * message, and error codes become localized text and field markers by way of two tables. Backend
 * and Settings take no device argument, so each method that calls them first makes this
 * component's device current with a Device::Scope.
 */
#include "game/account/login.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "game/account/backend.h"
#include "game/account/settings.h"
#include "game/account/utf8.h"
#include "platform/backend/backend_error.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

namespace {

namespace code = backend::error_code;

// Ties a backend error code to the localization key of its text and to the errorFlags indexes to
// light. An initializer_list only refers to its elements, so the entries stay in static tables and
// are handed around by pointer.
struct ErrorDisplay {
  int code;
  const char* key;
  std::initializer_list<std::size_t> markers;
};

// Ban and deletion have no markers: they show their text without pointing at a field.
const ErrorDisplay kLoginErrors[] = {
    {code::kAccountNotFound, "AccountNotFound", {Login::kLoginNameFlag, Login::kLoginPasswordFlag}},
    {code::kAccountBanned, "AccountBanned", {}},
    {code::kInvalidUsernameOrPassword, "InvalidUsernameOrPassword", {Login::kLoginNameFlag, Login::kLoginPasswordFlag}},
    {code::kAccountDeleted, "AccountDeleted", {}},
};

// The form has a single name input, so username and display-name errors all mark that one.
const ErrorDisplay kRegistrationErrors[] = {
    {code::kInvalidEmailAddress, "InvalidEmailAddress", {Login::kRegisterEmailFlag}},
    {code::kEmailAddressNotAvailable, "EmailAddressNotAvailable", {Login::kRegisterEmailFlag}},
    {code::kInvalidUsername, "InvalidUsername", {Login::kRegisterNameFlag}},
    {code::kInvalidPassword, "InvalidPassword", {Login::kRegisterPasswordFlag}},
    {code::kUsernameNotAvailable, "UsernameNotAvailable", {Login::kRegisterNameFlag}},
    {code::kNameNotAvailable, "NameNotAvailable", {Login::kRegisterNameFlag}},
    {code::kProfaneDisplayName, "ProfaneDisplayName", {Login::kRegisterNameFlag}},
};

// Returns a pointer into the table, or null for an unlisted code, which callers take as nothing to
// show. The array size is deduced, so a new row needs no other change.
template <std::size_t N>
const ErrorDisplay* Lookup(const ErrorDisplay (&table)[N], int error) {
  for (const auto& entry : table) {
    if (entry.code == error) return &entry;
  }
  return nullptr;
}

// An empty handle reads as an empty string, which the sign-in and registration checks then turn
// away.
std::string TextOf(const engine::Handle<engine::InputField>& field) { return field ? field->text() : std::string(); }

}  // namespace

// --- Layout ------------------------------------------------------------------

void Login::Awake() {
  // A mainPanel that is already set means the layout exists, so a second set of widgets is not
  // made.
  if (!mainPanel) BuildLayout();
}

// Makes every object under its parent, registers it by name and keeps a handle where later code
// needs one. A parent panel has to be made before its children, because the helpers take it by
// reference.
void Login::BuildLayout() {
  engine::Device& dev = device();
  auto& widgets = engine::WidgetRegistry::On(gameObject());

  const auto panel = [&](const char* name, engine::GameObject* parent) -> engine::GameObject& {
    engine::GameObject& object = dev.CreateObject(name, parent);
    widgets.Register(name, object);
    return object;
  };
  const auto input = [&](const char* name, engine::GameObject& parent, engine::ContentType type) {
    auto& field = dev.CreateObject(name, &parent).AddComponent<engine::InputField>();
    field.SetContentType(type);
    widgets.Register(name, field);
    return engine::Handle<engine::InputField>(field);
  };
  // Taking a member pointer lets one helper bind any action without parameters. The handler
  // captures a raw this, so its subscription is kept in a member of the same component.
  const auto button = [&](const char* name, engine::GameObject& parent, void (Login::*action)()) {
    auto& pressed = dev.CreateObject(name, &parent).AddComponent<engine::Button>();
    widgets.Register(name, pressed);
    buttonClicks_.push_back(pressed.onClick.Subscribe([this, action] { (this->*action)(); }));
  };
  // Object names carry the number, as in "errorFlag2" for the register name, while the registry
  // files them all under "errorFlags" with an index. The index must be below the array's size,
  // since nothing checks it here.
  const auto marker = [&](std::size_t index, engine::GameObject& parent) {
    engine::GameObject& flag = dev.CreateObject("errorFlag" + std::to_string(index), &parent);
    flag.SetActive(false);
    errorFlags[index] = flag;
    widgets.Register("errorFlags", index, flag);
  };

  engine::GameObject& main = panel("mainPanel", &gameObject());
  mainPanel = main;

  engine::GameObject& login = panel("loginPanel", &main);
  loginPanel = login;
  loginName = input("loginName", login, engine::ContentType::Standard);
  loginPassword = input("loginPassword", login, engine::ContentType::Password);
  auto& remember = dev.CreateObject("loginRemember", &login).AddComponent<engine::Toggle>();
  // The toggle starts on before its handler is attached, so building the form does not reach
  // SetRememberToggle.
  remember.SetIsOnWithoutNotify(true);
  widgets.Register("loginRemember", remember);
  loginRemember = remember;
  buttonClicks_.push_back(remember.onValueChanged.Subscribe([this](bool on) { SetRememberToggle(on); }));
  marker(kLoginNameFlag, login);
  marker(kLoginPasswordFlag, login);
  button("loginButton", login, &Login::LoginButton);
  button("openRegisterPanelButton", login, &Login::OpenRegisterPanel);
  button("openResetPasswordPanelButton", login, &Login::OpenResetPasswordPanel);

  engine::GameObject& registration = panel("registerPanel", &main);
  registerPanel = registration;
  registerName = input("registerName", registration, engine::ContentType::Standard);
  registerEmail = input("registerEmail", registration, engine::ContentType::Standard);
  registerPassword = input("registerPassword", registration, engine::ContentType::Password);
  marker(kRegisterNameFlag, registration);
  marker(kRegisterEmailFlag, registration);
  marker(kRegisterPasswordFlag, registration);
  button("registerButton", registration, &Login::Register);
  button("registerBackButton", registration, &Login::OpenLoginPanel);

  engine::GameObject& reset = panel("resetPasswordPanel", &main);
  resetPasswordPanel = reset;
  resetPasswordEmail = input("resetPasswordEmail", reset, engine::ContentType::Standard);
  button("sendResetEmailButton", reset, &Login::SendResetEmail);
  button("resetBackButton", reset, &Login::OpenLoginPanel);

  engine::GameObject& resetComplete = panel("resetPasswordCompletePanel", &main);
  resetPasswordCompletePanel = resetComplete;
  button("resetCompleteBackButton", resetComplete, &Login::OpenLoginPanel);

  // A child of mainPanel and not of one form, so the same text line serves sign-in and
  // registration alike.
  auto& info = dev.CreateObject("errorInfo", &main).AddComponent<engine::Text>();
  info.gameObject().SetActive(false);
  widgets.Register("errorInfo", info);
  errorInfo = info;

  // Sits beside mainPanel, not inside it, so CheckLogin can show the overlay while the forms stay
  // hidden.
  engine::GameObject& loading = panel("introLoadingPanel", &gameObject());
  introLoadingPanel = loading;

  // Nothing is visible after building. loginPanel stays active itself but is hidden with its
  // parent until ShowOnly() activates mainPanel.
  registration.SetActive(false);
  reset.SetActive(false);
  resetComplete.SetActive(false);
  loading.SetActive(false);
  main.SetActive(false);
}

// --- Lifecycle ---------------------------------------------------------------

void Login::OnEnable() {
  // The Backend event getters take no device, so this one is made current before they are called.
  engine::Device::Scope scope(device());
  loginCompleteMessage_ = device().messages().Subscribe("OnLoginComplete", [this] { CloseLoginPanel(); });
  loginErrors_ = Backend::OnLoginError().Subscribe([this](int error) { OnLoginError(error); });
  registrationErrors_ = Backend::OnRegistrationError().Subscribe([this](int error) { OnRegistrationError(error); });
}

// Undoes OnEnable, so a disabled screen ignores login results and enabling it again does not leave
// two handlers for one event.
void Login::OnDisable() {
  loginCompleteMessage_.Reset();
  loginErrors_.Reset();
  registrationErrors_.Reset();
}

void Login::Start() {
  // The component may be gone when the delay ends, so the callback holds a handle instead of this
  // and does nothing once the handle is empty.
  device().Delay(0.1f, [self = engine::Handle<Login>(this)] {
    if (self) self->CheckLogin();
  });
}

// --- Operations --------------------------------------------------------------

void Login::LoginButton() { LoginWithUsername(TextOf(loginName), TextOf(loginPassword)); }

void Login::LoginWithUsername(const std::string& user, const std::string& password) {
  engine::Device::Scope scope(device());
  // With an empty field nothing is sent and nothing answers, so an overlay
  // shown now would never be taken down.
  if (user.empty() || password.empty()) return;
  // The overlay goes up before the request: were the order reversed and the answer immediate, the
  // overlay would appear after the answer.
  ActiveIntroLoading(true);
  Backend::LoginWithUsername(user, password, true);
}

void Login::Register() { RegisterNewAccount(TextOf(registerName), TextOf(registerPassword), TextOf(registerEmail)); }

// Checks name, email and password in that order and stops at the first failure, so a 3-character
// name with an empty email reports only the name. Local failures go through OnRegistrationError
// and look the same as a refusal by the backend.
void Login::RegisterNewAccount(const std::string& user, const std::string& pass, const std::string& email) {
  engine::Device::Scope scope(device());
  // Counted with CharacterCount instead of size(): a ten-letter Cyrillic name takes 20 bytes in
  // UTF-8 and would break the limit of 15 if bytes were compared. Lengths 4 and 15 are both
  // accepted.
  const std::size_t userLength = CharacterCount(user);
  if (userLength < 4 || userLength > 15) {
    HiglightErrorField(static_cast<int>(kRegisterNameFlag));
    OnRegistrationError(code::kInvalidUsername);
    return;
  }
  // Only emptiness is checked here; a malformed address can still come back from the backend as
  // the same error code.
  if (email.empty()) {
    HiglightErrorField(static_cast<int>(kRegisterEmailFlag));
    OnRegistrationError(code::kInvalidEmailAddress);
    return;
  }
  const std::size_t passLength = CharacterCount(pass);
  // Accepts 7 to 34 characters, both ends included.
  if (passLength < 7 || passLength > 34) {
    HiglightErrorField(static_cast<int>(kRegisterPasswordFlag));
    OnRegistrationError(code::kInvalidPassword);
    return;
  }
  ActiveIntroLoading(true);
  Backend::RegisterNewAccount(user, pass, email);
}

void Login::SendResetEmail() {
  engine::Device::Scope scope(device());
  Backend::SendPasswordResetEmail(TextOf(resetPasswordEmail));
}

void Login::SetRememberToggle(bool val) {
  engine::Device::Scope scope(device());
  // Switching the toggle off erases the remembered login at once; switching it on stores nothing
  // by itself.
  if (!val) Settings::ClearLoginData();
}

// Activates the sub-panel whose handle equals the argument and hides the others, so at most one
// form shows. Any panel outside this list would hide them all. Clearing the errors keeps a message
// from one form off the next.
void Login::ShowOnly(const engine::Handle<engine::GameObject>& panel) {
  SetActive(mainPanel, true);
  for (const auto* sub : {&loginPanel, &registerPanel, &resetPasswordPanel, &resetPasswordCompletePanel}) {
    SetActive(*sub, *sub == panel);
  }
  ClearErrorFields();
}

void Login::OpenLoginPanel() { ShowOnly(loginPanel); }
void Login::OpenRegisterPanel() { ShowOnly(registerPanel); }
// Once isResetEmailSent is true, the confirmation panel opens in place of the form.
void Login::OpenResetPasswordPanel() { ShowOnly(isResetEmailSent ? resetPasswordCompletePanel : resetPasswordPanel); }
// The sub-panels keep their own state; ShowOnly() sets them again at the next opening.
void Login::CloseLoginPanel() { SetActive(mainPanel, false); }
void Login::ActiveIntroLoading(bool active) { SetActive(introLoadingPanel, active); }

// Does nothing when already signed in, opens the form when no login is remembered, and otherwise
// signs in by device token with only the overlay showing.
void Login::CheckLogin() {
  engine::Device::Scope scope(device());
  if (Settings::logged()) return;
  if (!Settings::HaveLoginData()) {
    OpenLoginPanel();
    return;
  }
  // The remembered login holds a device token, not a password.
  ActiveIntroLoading(true);
  // HaveLoginData() has just found both keys, so the empty fallbacks merely unwrap the optionals.
  Backend::LoginWithDevice(Settings::GetLogin().value_or(""), Settings::GetPass().value_or(""));
}

// Codes missing from the table leave the screen unchanged. For kInvalidUsernameOrPassword the text
// is shown and markers 0 and 1 light up.
void Login::OnLoginError(int error) {
  const ErrorDisplay* shown = Lookup(kLoginErrors, error);
  if (shown == nullptr) return;
  SetErrorField(shown->key);
  for (const std::size_t marker : shown->markers) HiglightErrorField(static_cast<int>(marker));
}

// Called by the backend event and directly by RegisterNewAccount's own checks.
void Login::OnRegistrationError(int error) {
  const ErrorDisplay* shown = Lookup(kRegistrationErrors, error);
  if (shown == nullptr) return;
  SetErrorField(shown->key);
  for (const std::size_t marker : shown->markers) HiglightErrorField(static_cast<int>(marker));
}

// The signed argument lets a negative index be caught as well; anything outside the array throws
// before it is used.
void Login::HiglightErrorField(int error) {
  if (error < 0 || error >= static_cast<int>(errorFlags.size())) {
    throw std::out_of_range("Login has no error marker " + std::to_string(error));
  }
  SetActive(errorFlags[static_cast<std::size_t>(error)], true);
}

// Expects a localization key, not finished text. Without a LocalizationStore the key itself
// appears, such as "AccountBanned"; an empty string clears and hides the line.
void Login::SetErrorField(const std::string& text) {
  if (!errorInfo) return;
  if (text.empty()) {
    errorInfo->SetText("");
    errorInfo->gameObject().SetActive(false);
    return;
  }
  const auto* localization = device().Find<engine::LocalizationStore>();
  errorInfo->SetText(localization ? localization->Get(text) : text);
  errorInfo->gameObject().SetActive(true);
}

// The empty string takes the hiding branch of SetErrorField, so no lookup happens.
void Login::ClearErrorFields() {
  for (const auto& flag : errorFlags) SetActive(flag, false);
  SetErrorField("");
}

}  // namespace tavro::game
