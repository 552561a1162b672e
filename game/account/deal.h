#pragma once

#include <string>
#include <string_view>

namespace tavro::game {

// A one-time reward for an action outside the game. Text form: six fields
// separated by commas, no spaces: id, currency name, award, link, type number,
// description number ("4,GC,50,abc,2,4").
class Deal {
 public:
  enum class Currency { SC = 0, GC = 1 };
  enum class Type { vk = 0, facebook = 1, youtube = 2, insta = 3, discord = 4, telegram = 5, all = 6 };
  enum class Description { subscribe = 0, like = 1, repost = 2, add = 3, watch = 4, post = 5 };

  Deal(int id, Currency currency, int award, std::string link, Type type, Description description);
  // Throws std::invalid_argument naming the text when it is not a deal. The
  // currency may be given by name or number; the link may hold commas.
  explicit Deal(std::string_view serialized);

  std::string ToString() const;

  int GetId() const { return id_; }
  int GetAward() const { return award_; }
  const std::string& GetLink() const { return link_; }
  Type GetDealType() const { return type_; }
  Currency GetAwardType() const { return currency_; }
  Description GetDescription() const { return description_; }
  void Setup(int newId) { id_ = newId; }

  bool operator==(const Deal&) const = default;

 private:
  int id_ = 0;
  Currency currency_ = Currency::SC;
  int award_ = 0;
  std::string link_;
  Type type_ = Type::vk;
  Description description_ = Description::subscribe;
};

}  // namespace tavro::game
