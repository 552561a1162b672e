#pragma once

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The bundle the launcher offers as its special deal.
inline constexpr const char* kSpecialDealBundle = "starter_pack";

// The banner indexes of the main screen's promotion carousel.
enum class PromotionBanner { SpecialDeal = 0, Shop = 1, WeaponCase = 2 };

// The economy screens of the launcher under root, each registered with the
// panel switcher built before them: the promotion carousel with the special
// deal, the shop, deals, referrals, and (with a catalogue) the inventory with
// its case and crafting screens, equipment and customization with the menu
// camera they move.
void BuildEconomyObjects(engine::Device& device, engine::GameObject& root);

}  // namespace tavro::game
