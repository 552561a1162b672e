#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavro::backend {

// Error codes the service publishes and the client tells apart.
namespace error_code {
inline constexpr int kInvalidParams = 1000;
inline constexpr int kAccountNotFound = 1001;
inline constexpr int kAccountBanned = 1002;
inline constexpr int kInvalidUsernameOrPassword = 1003;
inline constexpr int kInvalidEmailAddress = 1005;
inline constexpr int kEmailAddressNotAvailable = 1006;
inline constexpr int kInvalidUsername = 1007;
inline constexpr int kInvalidPassword = 1008;
inline constexpr int kUsernameNotAvailable = 1009;
inline constexpr int kNameNotAvailable = 1058;
inline constexpr int kInsufficientFunds = 1059;
inline constexpr int kItemNotFound = 1071;
inline constexpr int kNotAuthenticated = 1074;
inline constexpr int kPriceMismatch = 1080;
inline constexpr int kNotAuthorized = 1089;
inline constexpr int kTooManyRequests = 1199;
inline constexpr int kFunctionNotFound = 1123;
inline constexpr int kProfaneDisplayName = 1234;
inline constexpr int kAccountDeleted = 1322;
inline constexpr int kMailboxFull = 1410;
inline constexpr int kMessageTooLong = 1411;
inline constexpr int kNotFriends = 1412;
// A rewarded advert's report over the service's caps or too soon after the previous one.
inline constexpr int kAdvertRewardLimit = 1413;

// Raised by the client itself, never by the service.
inline constexpr int kConnectionError = 2;  // the service could not be reached
inline constexpr int kInvalidAnswer = 3;    // the answer was not the JSON the call expects
}  // namespace error_code

// Why a request failed, as its failure continuation receives it.
struct BackendError {
  int code = 0;
  std::string error;    // the service's name for the code, e.g. "AccountNotFound"
  std::string message;  // human-readable detail
  int httpStatus = 0;   // 0 when no answer arrived
  // When the refusal passes later: the whole seconds until a retry would pass.
  std::optional<std::int64_t> retryAfterSeconds;
};

}  // namespace tavro::backend
