#include "game/economy/craft_response.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tavro::game {
namespace {

using nlohmann::json;

const json* CraftMember(const json& record, const char* name) {
  const auto found = record.find(name);
  return found == record.end() || found->is_null() ? nullptr : &*found;
}

std::string CraftText(const json& record, const char* name) {
  const json* value = CraftMember(record, name);
  if (value == nullptr) return {};
  if (!value->is_string()) throw std::invalid_argument(std::string("craft result: ") + name + " is not a text");
  return value->get<std::string>();
}

int CraftInt(const json& record, const char* name) {
  const json* value = CraftMember(record, name);
  if (value == nullptr) return 0;
  if (!value->is_number_integer()) {
    throw std::invalid_argument(std::string("craft result: ") + name + " is not an integer");
  }
  return value->get<int>();
}

}  // namespace

CraftResponse CraftResponse::FromJson(const json& record) {
  if (!record.is_object()) throw std::invalid_argument("craft result: a grant record is not an object");
  CraftResponse response;
  response.ItemId = CraftText(record, "ItemId");
  if (response.ItemId.empty()) throw std::invalid_argument("craft result: ItemId is missing");
  response.ItemInstanceId = CraftText(record, "ItemInstanceId");
  if (const json* result = CraftMember(record, "Result")) {
    if (!result->is_boolean()) throw std::invalid_argument("craft result: Result is not a boolean");
    response.Result = result->get<bool>();
  }
  if (const json* date = CraftMember(record, "PurchaseDate")) response.PurchaseDate = backend::ParseTimestamp(*date);
  response.RemainingUses = CraftInt(record, "RemainingUses");
  response.CatalogVersion = CraftText(record, "CatalogVersion");
  response.DisplayName = CraftText(record, "DisplayName");
  response.UnitPrice = CraftInt(record, "UnitPrice");
  response.PlayFabId = CraftText(record, "PlayFabId");
  return response;
}

std::vector<CraftResponse> CraftResponse::ListFromJson(const json& records) {
  if (!records.is_array()) throw std::invalid_argument("craft result: ItemGrantResults is not a list");
  std::vector<CraftResponse> list;
  for (const auto& record : records) list.push_back(FromJson(record));
  return list;
}

}  // namespace tavro::game
