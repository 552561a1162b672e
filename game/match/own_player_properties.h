#pragma once

#include <string_view>

#include "protocol/property_value.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The local player's own property table as this client last wrote it. A
// write shows in the room's copy only once the service has announced it, but
// the match acts on team, role and place at once (spawn list, division on the
// master), so reads see this client's pending writes first.
class OwnPlayerProperties {
 public:
  explicit OwnPlayerProperties(engine::Device& device) : device_(&device) {}

  [[nodiscard]] int Int(std::string_view key) const;
  // Writes the key to the local player's table and remembers it until the
  // service announces that value.
  void Write(std::string_view key, protocol::PropertyValue value);
  // The service announced these values of the local player's table.
  void Settle(const protocol::PropertyTable& changed);
  void Clear() { pending_.clear(); }

  [[nodiscard]] int Team() const;
  [[nodiscard]] int Role() const;
  [[nodiscard]] int Place() const;
  [[nodiscard]] bool IsDead() const;

 private:
  engine::Device* device_;
  protocol::PropertyTable pending_;
};

}  // namespace tavro::game
