/*
 * Turns the grant records of a craft answer into CraftResponse values. ListFromJson checks the
 * list and passes each record to FromJson, which insists on an ItemId and then fills in the
 * descriptive members. A bad list or ItemId is reported as std::invalid_argument, which
 * Contract::Crafted catches to log it and hide the result panel.
 */
#include "game/economy/craft_response.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tavro::game {
namespace {

using nlohmann::json;

// The members besides ItemId only describe the grant: one missing or of
// another type than expected reads as its default.
std::string CraftTextOrEmpty(const json& record, const char* name) {
  const auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON integer counts: 3 gives 3, while 3.0 and the text "3" give 0.
int CraftIntOrZero(const json& record, const char* name) {
  const auto found = record.find(name);
  return found != record.end() && found->is_number_integer() ? found->get<int>() : 0;
}

}  // namespace

CraftResponse CraftResponse::FromJson(const json& record) {
  if (!record.is_object()) throw std::invalid_argument("craft result: a grant record is not an object");
  const auto itemId = record.find("ItemId");
  if (itemId == record.end() || itemId->is_null()) throw std::invalid_argument("craft result: ItemId is missing");
  if (!itemId->is_string()) throw std::invalid_argument("craft result: ItemId is not a text");
  CraftResponse response;
  response.ItemId = itemId->get<std::string>();
  // An empty id names no item to reveal, so it is rejected just like a missing one.
  if (response.ItemId.empty()) throw std::invalid_argument("craft result: ItemId is missing");
  response.ItemInstanceId = CraftTextOrEmpty(record, "ItemInstanceId");
  if (const auto result = record.find("Result"); result != record.end() && result->is_boolean()) {
    response.Result = result->get<bool>();
  }
  if (const auto date = record.find("PurchaseDate"); date != record.end() && !date->is_null()) {
    response.PurchaseDate = backend::ParseTimestamp(*date);
  }
  response.RemainingUses = CraftIntOrZero(record, "RemainingUses");
  response.CatalogVersion = CraftTextOrEmpty(record, "CatalogVersion");
  response.DisplayName = CraftTextOrEmpty(record, "DisplayName");
  response.UnitPrice = CraftIntOrZero(record, "UnitPrice");
  response.PlayFabId = CraftTextOrEmpty(record, "PlayFabId");
  return response;
}

// One bad record rejects the whole list: if the second of three has no ItemId, none is returned.
// An empty list is valid and gives an empty result.
std::vector<CraftResponse> CraftResponse::ListFromJson(const json& records) {
  if (!records.is_array()) throw std::invalid_argument("craft result: ItemGrantResults is not a list");
  std::vector<CraftResponse> list;
  for (const auto& record : records) list.push_back(FromJson(record));
  return list;
}

}  // namespace tavro::game
