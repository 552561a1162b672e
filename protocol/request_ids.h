#pragma once

#include <string_view>

namespace tavro::protocol {

// Whether the backend's cloud function `name` takes a request id: the
// functions that change balances or items ("AddPlayedTime", "FinishGame",
// "WatchAdd", "FinishVideo", "ConsumeDeal", "craftItems", "RedeemPromoCode",
// "RedeemReferral"). The service runs such a call once per id and player, so
// the client may send it again after a lost answer; the service refuses an id
// for any other function.
bool FunctionTakesRequestId(std::string_view name);

}  // namespace tavro::protocol
