/*
 * Renumbers the deals in place from 0 and replaces `output` whole; an empty list gives "[]".
 */
#include "game/economy/deals_manager.h"

#include <nlohmann/json.hpp>

namespace tavro::game {

void DealsManager::PrintDeals() {
  nlohmann::json texts = nlohmann::json::array();
  for (std::size_t i = 0; i < deals.size(); ++i) {
    deals[i].Setup(static_cast<int>(i));
    texts.push_back(deals[i].ToString());
  }
  output = texts.dump();
}

}  // namespace tavro::game
