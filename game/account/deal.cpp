/*
 * Converts a deal to and from one line of text holding id, currency, award, link, type and
 * description, separated by commas. The parsing constructor cuts the text from both ends, so the
 * link may itself contain commas, then passes the other pieces to ParseInt and ParseCurrency.
 * Malformed text throws std::invalid_argument quoting the whole input. ToString writes the fields
 * in the same order, so its result can be parsed again.
 */
#include "game/account/deal.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace tavro::game {

namespace {

int ParseInt(std::string_view piece, std::string_view field, std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "12x".
  // Spaces, a leading plus and values beyond int fail as well.
  if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) {
    throw std::invalid_argument("deal '" + std::string(text) + "': " + std::string(field) + " '" + std::string(piece) +
                                "' is not a whole number");
  }
  return value;
}

Deal::Currency ParseCurrency(std::string_view piece, std::string_view text) {
  // Names and numbers are both accepted, but ToString writes only names: "0" comes back as "SC".
  if (piece == "SC" || piece == "0") return Deal::Currency::SC;
  if (piece == "GC" || piece == "1") return Deal::Currency::GC;
  throw std::invalid_argument("deal '" + std::string(text) + "': unknown currency '" + std::string(piece) + "'");
}

}  // namespace

Deal::Deal(int id, Currency currency, int award, std::string link, Type type, Description description)
    : id_(id), currency_(currency), award_(award), link_(std::move(link)), type_(type), description_(description) {}

Deal::Deal(std::string_view serialized) {
  // Three fields from the left and two from the right; the link is what lies between.
  std::vector<std::string_view> head;
  std::string_view rest = serialized;
  for (int i = 0; i < 3; ++i) {
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) {
      throw std::invalid_argument("deal '" + std::string(serialized) + "': expected 6 comma-separated fields");
    }
    head.push_back(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
  }
  const auto lastComma = rest.rfind(',');
  // With the comma at 0 there is no room for an earlier one, and lastComma - 1 below would wrap
  // round to npos.
  if (lastComma == std::string_view::npos || lastComma == 0) {
    throw std::invalid_argument("deal '" + std::string(serialized) + "': expected 6 comma-separated fields");
  }
  // For "7,GC,50,a,b,1,2" the rest is "a,b,1,2": lastComma is 5, middleComma is 3 and the link is
  // "a,b".
  const auto middleComma = rest.rfind(',', lastComma - 1);
  if (middleComma == std::string_view::npos) {
    throw std::invalid_argument("deal '" + std::string(serialized) + "': expected 6 comma-separated fields");
  }
  id_ = ParseInt(head[0], "id", serialized);
  currency_ = ParseCurrency(head[1], serialized);
  award_ = ParseInt(head[2], "award", serialized);
  link_ = std::string(rest.substr(0, middleComma));
  type_ = static_cast<Type>(ParseInt(rest.substr(middleComma + 1, lastComma - middleComma - 1), "type", serialized));
  description_ = static_cast<Description>(ParseInt(rest.substr(lastComma + 1), "description", serialized));
}

std::string Deal::ToString() const {
  return std::to_string(id_) + "," + (currency_ == Currency::GC ? "GC" : "SC") + "," + std::to_string(award_) + "," +
         link_ + "," + std::to_string(static_cast<int>(type_)) + "," + std::to_string(static_cast<int>(description_));
}

}  // namespace tavro::game
