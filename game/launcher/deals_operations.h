#pragma once

namespace tavro::game {

class OperationRegistry;

// The deals and referrals screens for scripts: "Deals.OpenDealsList",
// "Deals.SetupDealsType" (int type, 6 for every type), "Deals.StartDeal"
// (int id), "Deals.Rate" (int stars, 1 to 5), "Referrals.Open",
// "Referrals.RedeemReferralCode" (text code) and "Referrals.LoadMore".
void RegisterDealsOperations(OperationRegistry& registry);

}  // namespace tavro::game
