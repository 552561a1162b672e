// The shop's promo-code field: the backend's "RedeemPromoCode" decides what a code is worth.
#include <string>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/economy/shop.h"
#include "game/match/translate_key.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"

namespace tavro::game {
namespace {

void ShowPromoText(const engine::Handle<engine::Text>& label, const std::string& text) {
  if (!label) return;
  // The text is replaced before the label is shown, so an earlier message does not reappear.
  label->SetText(text);
  label->gameObject().SetActive(true);
}

void ShowPromoInput(const engine::Handle<engine::InputField>& input, bool active) {
  if (input) input->gameObject().SetActive(active);
}

}  // namespace

void Shop::RedeemPromoCode() {
  // One code at a time: a second press before the answer does nothing.
  if (redeeming_ || !inputPromoCode) return;
  const std::string code = inputPromoCode->text();
  if (code.empty()) return;
  redeeming_ = true;
  referralCode = code;
  if (errorPromoCode) errorPromoCode->gameObject().SetActive(false);
  SetActive(loadingPromoCode, true);
  // The field is hidden while waiting; both answer paths must show it again and clear redeeming_.
  ShowPromoInput(inputPromoCode, false);
  // The shop may be gone when the answer arrives; the handle then yields null and the answer is
  // dropped.
  engine::Handle<Shop> self(*this);
  Backend::Client().ExecuteFunction(
      "RedeemPromoCode", nlohmann::json{{"promoCode", code}},
      [self](const nlohmann::json& result) {
        if (Shop* shop = self.Get()) shop->ShowPromoCodeAnswer(result);
      },
      [self](const backend::BackendError& error) {
        if (Shop* shop = self.Get()) shop->ShowPromoCodeFailure(error.message);
      });
}

void Shop::ShowPromoCodeAnswer(const nlohmann::json& result) {
  redeeming_ = false;
  SetActive(loadingPromoCode, false);
  ShowPromoInput(inputPromoCode, true);
  // A number is the amount granted; a text is the key of why nothing was.
  if (result.is_number()) {
    SetActive(promocodeAwardPanel, true);
    // dump() writes the number as JSON, so a result of 50 is shown as "+50". The inventory is then
    // reloaded to bring in what was granted.
    if (promocodeAward) promocodeAward->SetText("+" + result.dump());
    Backend::LoadInventory();
    return;
  }
  ShowPromoText(errorPromoCode, TranslateKey(device(), Backend::ResultText(result)));
}

void Shop::ShowPromoCodeFailure(const std::string& message) {
  spdlog::debug("shop: promo code failed: {}", message);
  redeeming_ = false;
  SetActive(loadingPromoCode, false);
  ShowPromoInput(inputPromoCode, true);
  // The message is shown as received, whereas the text of a normal answer is a key and goes
  // through TranslateKey.
  ShowPromoText(errorPromoCode, message);
}

}  // namespace tavro::game
