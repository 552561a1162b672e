/*
 * Turns an error code into the two forms in which a refusal is reported, a name and an HTTP
 * status, and builds the exception that carries the code. Both mappings are plain switches without
 * shared state. A new code needs its own case in the name switch, while the status switch falls
 * back to 400 when none is added.
 */
#include "services/backend/errors.h"

#include <utility>

namespace tavro::backendsvc {

std::string_view ErrorName(ErrorCode code) {
  switch (code) {
    case ErrorCode::InvalidParams: return "InvalidParams";
    case ErrorCode::AccountNotFound: return "AccountNotFound";
    case ErrorCode::AccountBanned: return "AccountBanned";
    case ErrorCode::InvalidUsernameOrPassword: return "InvalidUsernameOrPassword";
    case ErrorCode::InvalidEmailAddress: return "InvalidEmailAddress";
    case ErrorCode::EmailAddressNotAvailable: return "EmailAddressNotAvailable";
    case ErrorCode::InvalidUsername: return "InvalidUsername";
    case ErrorCode::InvalidPassword: return "InvalidPassword";
    case ErrorCode::UsernameNotAvailable: return "UsernameNotAvailable";
    case ErrorCode::NameNotAvailable: return "NameNotAvailable";
    case ErrorCode::InsufficientFunds: return "InsufficientFunds";
    case ErrorCode::ItemNotFound: return "ItemNotFound";
    case ErrorCode::NotAuthenticated: return "NotAuthenticated";
    case ErrorCode::PriceMismatch: return "PriceMismatch";
    case ErrorCode::NotAuthorized: return "NotAuthorized";
    case ErrorCode::InternalServerError: return "InternalServerError";
    case ErrorCode::FunctionNotFound: return "FunctionNotFound";
    case ErrorCode::TooManyRequests: return "TooManyRequests";
    case ErrorCode::ProfaneDisplayName: return "ProfaneDisplayName";
    case ErrorCode::AccountDeleted: return "AccountDeleted";
    case ErrorCode::MailboxFull: return "MailboxFull";
    case ErrorCode::MessageTooLong: return "MessageTooLong";
    case ErrorCode::NotFriends: return "NotFriends";
    case ErrorCode::AdvertRewardLimit: return "AdvertRewardLimit";
  }
  // Reached only by a value outside the listed codes, such as an integer cast to ErrorCode. The
  // switch has no default, so a compiler can warn when a new code lacks a case.
  return "Unknown";
}

int HttpStatusFor(ErrorCode code) {
  switch (code) {
    case ErrorCode::NotAuthenticated:
    case ErrorCode::InvalidUsernameOrPassword: return 401;
    case ErrorCode::AccountBanned:
    case ErrorCode::AccountDeleted:
    case ErrorCode::NotAuthorized:
    case ErrorCode::NotFriends: return 403;
    case ErrorCode::AccountNotFound:
    case ErrorCode::ItemNotFound:
    case ErrorCode::FunctionNotFound: return 404;
    case ErrorCode::EmailAddressNotAvailable:
    case ErrorCode::UsernameNotAvailable:
    case ErrorCode::NameNotAvailable:
    case ErrorCode::MailboxFull: return 409;
    case ErrorCode::TooManyRequests:
    case ErrorCode::AdvertRewardLimit: return 429;
    case ErrorCode::InternalServerError: return 500;
    // Takes the codes without a case above: InsufficientFunds (1059) and PriceMismatch (1080), for
    // example, both give 400.
    default: return 400;
  }
}

// Leaves retryAfterSeconds_ empty, which is different from a wait of 0 seconds: the refusal names
// no time at all.
ApiError::ApiError(ErrorCode code, std::string message) : std::runtime_error(std::move(message)), code_(code) {}

ApiError::ApiError(ErrorCode code, std::string message, std::int64_t retryAfterSeconds)
    : std::runtime_error(std::move(message)), code_(code), retryAfterSeconds_(retryAfterSeconds) {}

}  // namespace tavro::backendsvc
