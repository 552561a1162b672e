/*
 * Limits the fill amount, so 1.5 is stored as 1.
 */
#include "platform/engine/ui/image.h"

#include <algorithm>

namespace tavro::engine {

void Image::SetFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

}  // namespace tavro::engine
