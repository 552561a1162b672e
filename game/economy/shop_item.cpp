/*
 * Maps a currency to its code; anything but GC gives "SC".
 */
#include "game/economy/shop_item.h"

namespace tavro::game {

const char* ShopItem::CurrencyName(Currency currency) { return currency == Currency::GC ? "GC" : "SC"; }

}  // namespace tavro::game
