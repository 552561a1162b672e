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

  // Throws std::invalid_argument when the record is not an object or its
  // ItemId is missing, empty or not a text. The other members are read
  // leniently: one missing or of another type keeps its default, so that a
  // change in what the server adds cannot hide a craft that took the items.
  static CraftResponse FromJson(const nlohmann::json& record);
  // A JSON array of records.
  static std::vector<CraftResponse> ListFromJson(const nlohmann::json& records);
};

}  // namespace tavro::game
