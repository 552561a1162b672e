#pragma once

#include <string>
#include <vector>

#include "game/account/deal.h"

namespace tavro::game {

// Authoring aid for the title data key "Deals": numbers the deals by their
// place in the list and writes the JSON array of their texts to `output`,
// ready to be pasted into the title data.
class DealsManager {
 public:
  std::vector<Deal> deals;
  std::string output;

  void PrintDeals();
};

}  // namespace tavro::game
