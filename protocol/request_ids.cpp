/*
 * Tells by a linear search of a fixed list whether a function takes a request id; the match is
 * exact, so "CraftItems" fails where "craftItems" succeeds.
 */
#include "protocol/request_ids.h"

#include <algorithm>
#include <array>

namespace tavro::protocol {

bool FunctionTakesRequestId(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kFunctionsTakingRequestIds = {
      "AddPlayedTime", "FinishGame", "WatchAdd",        "FinishVideo",
      "ConsumeDeal",   "craftItems", "RedeemPromoCode", "RedeemReferral"};
  return std::find(kFunctionsTakingRequestIds.begin(), kFunctionsTakingRequestIds.end(), name) !=
         kFunctionsTakingRequestIds.end();
}

}  // namespace tavro::protocol
