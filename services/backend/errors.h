#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavro::backendsvc {

// Error codes the client tells apart; the numbers are part of the wire contract.
enum class ErrorCode {
  InvalidParams = 1000,
  AccountNotFound = 1001,
  AccountBanned = 1002,
  InvalidUsernameOrPassword = 1003,
  InvalidEmailAddress = 1005,
  EmailAddressNotAvailable = 1006,
  InvalidUsername = 1007,
  InvalidPassword = 1008,
  UsernameNotAvailable = 1009,
  NameNotAvailable = 1058,
  InsufficientFunds = 1059,
  ItemNotFound = 1071,
  NotAuthenticated = 1074,
  PriceMismatch = 1080,
  NotAuthorized = 1089,
  InternalServerError = 1110,
  FunctionNotFound = 1123,
  TooManyRequests = 1199,
  ProfaneDisplayName = 1234,
  AccountDeleted = 1322,
  MailboxFull = 1410,
  MessageTooLong = 1411,
  NotFriends = 1412,
  AdvertRewardLimit = 1413,
};

std::string_view ErrorName(ErrorCode code);
int HttpStatusFor(ErrorCode code);

// A refused request: carries the code the client sees and a message for people.
// A refusal that will pass later tells in how many seconds.
class ApiError : public std::runtime_error {
 public:
  ApiError(ErrorCode code, std::string message);
  ApiError(ErrorCode code, std::string message, std::int64_t retryAfterSeconds);
  ErrorCode code() const { return code_; }
  std::optional<std::int64_t> retryAfterSeconds() const { return retryAfterSeconds_; }

 private:
  ErrorCode code_;
  std::optional<std::int64_t> retryAfterSeconds_;
};

}  // namespace tavro::backendsvc
