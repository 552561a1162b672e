/*
 * Keeps a list of callbacks per device, each saying how much damage a sender may deal with a
 * weapon, and answers with the largest value among those that apply. Add files a callback under a
 * fresh id and returns a subscription built from the shared list and that id, through which
 * Unsubscribe later removes the entry.
 */
#include "game/match/damage_ceiling.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/engine/device.h"

namespace tavro::game {

class DamageCeiling::Sources final : public engine::detail::SubscriptionSource {
 public:
  std::uint64_t Add(Source source, Victims victims) {
    entries_.push_back({++lastId_, std::move(source), victims});
    return lastId_;
  }
  void Unsubscribe(std::uint64_t id) override {
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
  }
  std::optional<int> MaxHit(const PlayerNetworkController& sender, std::string_view weapon, bool selfInflicted) const {
    std::optional<int> ceiling;
    for (const auto& entry : entries_) {
      if (entry.victims == Victims::SenderItself && !selfInflicted) continue;
      // The first answer becomes the starting ceiling through value_or, so answers of 0, 40 and 25
      // give 40, while no answer leaves nullopt, which stays distinct from 0.
      if (const auto answer = entry.source(sender, weapon)) ceiling = std::max(ceiling.value_or(*answer), *answer);
    }
    return ceiling;
  }

 private:
  struct Entry {
    std::uint64_t id;
    Source source;
    Victims victims;
  };
  std::vector<Entry> entries_;
  std::uint64_t lastId_ = 0;
};

DamageCeiling::DamageCeiling() : sources_(std::make_shared<Sources>()) {}

DamageCeiling& DamageCeiling::Of(engine::Device& device) { return device.FindOrEmplace<DamageCeiling>(); }

engine::Subscription DamageCeiling::Add(Source source, Victims victims) {
  const std::uint64_t id = sources_->Add(std::move(source), victims);
  return engine::Subscription(sources_, id);
}

std::optional<int> DamageCeiling::MaxHit(const PlayerNetworkController& sender, std::string_view weapon,
                                         bool selfInflicted) const {
  return sources_->MaxHit(sender, weapon, selfInflicted);
}

}  // namespace tavro::game
