#pragma once

#include <string>

#include "platform/engine/handle.h"

namespace tavro::engine {
class Text;
class Button;
}  // namespace tavro::engine

namespace tavro::game {

// One sellable entry of the shop: a "Main Shop" item for one currency.
struct ShopItem {
  // The value is the index of the currency's effect; the name is the code sent to the backend.
  enum class Currency { GC = 0, SC = 1 };
  static const char* CurrencyName(Currency currency);

  std::string id;  // the catalogue item id, also the store item id
  int price = 0;   // filled from the store by Shop::LoadPrices
  Currency currency = Currency::GC;
  engine::Handle<engine::Text> priceText;
  engine::Handle<engine::Button> buyButton;
};

}  // namespace tavro::game
