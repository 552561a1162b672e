#pragma once

#include <string_view>
#include <vector>

#include "game/economy/shop_item.h"

namespace tavro::game {

// The shop's layout: its tabs, the "Main Shop" entries each tab sells (in
// order) and the advert rewards it has a panel for.
struct ShopLayout {
  struct Entry {
    std::string_view id;
    ShopItem::Currency currency;
    int tab;
  };
  std::vector<std::string_view> tabs;
  std::vector<Entry> items;
  // The reward texts the backend answers for a watched video (content/server/ad_rewards.json).
  std::vector<std::string_view> adAwardKeys;
  int adMaxViews = 5;
  int adButtons = 1;
};

const ShopLayout& DefaultShopLayout();

}  // namespace tavro::game
