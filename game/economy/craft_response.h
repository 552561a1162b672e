#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/backend/records.h"

namespace tavro::game {

// One item a craft granted, as the cloud function "craftItems" reports it
// (members read by name). Only ItemId is needed to reveal it.
struct CraftResponse {
  std::string ItemId;
  std::string ItemInstanceId;
  bool Result = false;
  std::optional<backend::Timestamp> PurchaseDate;
  int RemainingUses = 0;
  std::string CatalogVersion;
  std::string DisplayName;
  int UnitPrice = 0;
  std::string PlayFabId;

  // Throws std::invalid_argument naming the member when ItemId is missing or
  // a member has the wrong type.
  static CraftResponse FromJson(const nlohmann::json& record);
  // A JSON array of records.
  static std::vector<CraftResponse> ListFromJson(const nlohmann::json& records);
};

}  // namespace tavro::game
