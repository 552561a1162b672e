#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Physics and render layers (0..31) and the masks built from them. A ray or
// overlap query takes a mask with one bit per layer it may hit.
namespace tavro::engine::layers {

inline constexpr int Default = 0;
inline constexpr int TransparentFX = 1;
inline constexpr int IgnoreRaycast = 2;  // never hit by rays unless asked for explicitly
inline constexpr int Water = 4;
inline constexpr int UI = 5;
inline constexpr int Ground = 8;         // floors, walls and static cover of a map
inline constexpr int Player = 9;         // a character's movement capsule
inline constexpr int RemotePlayer = 10;  // the hit zones of remote characters, the target of shots
inline constexpr int Ladder = 11;        // climbable volumes
inline constexpr int Trigger = 12;       // scene trigger volumes (traps, catchers, respawn)
inline constexpr int Prop = 13;          // disguise props and scene props
inline constexpr int Pickup = 14;        // weapon pickups and weapon boxes
inline constexpr int EventObject = 15;   // breakable, opening and moving scene objects

inline constexpr int kCount = 32;

constexpr std::uint32_t Mask(int layer) { return std::uint32_t{1} << layer; }

template <class... Layers>
constexpr std::uint32_t MaskOf(Layers... layer) {
  return (Mask(layer) | ... | 0u);
}

inline constexpr std::uint32_t kEverything = ~std::uint32_t{0};

struct LayerName {
  std::string_view name;
  int value;
};

// Layers by name, for content files ("Ground", "IgnoreRaycast", ...).
inline constexpr std::array<LayerName, 13> kLayerNames = {{
    {"Default", Default},
    {"TransparentFX", TransparentFX},
    {"IgnoreRaycast", IgnoreRaycast},
    {"Water", Water},
    {"UI", UI},
    {"Ground", Ground},
    {"Player", Player},
    {"RemotePlayer", RemotePlayer},
    {"Ladder", Ladder},
    {"Trigger", Trigger},
    {"Prop", Prop},
    {"Pickup", Pickup},
    {"EventObject", EventObject},
}};

}  // namespace tavro::engine::layers
