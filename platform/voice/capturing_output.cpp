/*
 * Appends a copy of each frame, so callers may reuse theirs.
 */
#include "platform/voice/capturing_output.h"

namespace tavro::voice {

void CapturingOutput::Play(const AudioFrame& frame) { frames_.push_back(frame); }

}  // namespace tavro::voice
