/*
 * Holds the default shop layout as one static object, built on the first call and returned by
 * reference from then on.
 */
#include "game/economy/shop_layout.h"

namespace tavro::game {

const ShopLayout& DefaultShopLayout() {
  using Currency = ShopItem::Currency;
  // The order of items sets the indices the shop works with: entry 0 is case_weapons for GC, entry
  // 1 the same for SC. The last number of an entry is an index into tabs, so 3 puts it under
  // "knives".
  static const ShopLayout layout{
      .tabs = {"cases", "bundles", "skins", "knives"},
      .items =
          {
              {"case_weapons", Currency::GC, 0},
              {"case_weapons", Currency::SC, 0},
              {"case_clothes", Currency::GC, 0},
              {"case_clothes", Currency::SC, 0},
              {"case_knives", Currency::GC, 0},
              {"starter_pack", Currency::GC, 1},
              {"knife_pack", Currency::GC, 1},
              {"AK47_Dragon", Currency::GC, 2},
              {"AK47_Dragon", Currency::SC, 2},
              {"AWP_Dragon", Currency::GC, 2},
              {"AWP_Dragon", Currency::SC, 2},
              {"M4_Tiger", Currency::GC, 2},
              {"M4_Tiger", Currency::SC, 2},
              {"Karambit_Default", Currency::GC, 3},
              {"Butterfly_Default", Currency::GC, 3},
          },
      .adAwardKeys = {"5 GC", "10 SC", "25 SC", "1 GC", "25 GC", "Weapon Case"},
      .adMaxViews = 5,
      .adButtons = 1,
  };
  return layout;
}

}  // namespace tavro::game
