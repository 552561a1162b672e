#pragma once

#include <functional>
#include <span>

namespace tavro::engine {

class Device;

// Steps the devices in real time at about `fps` frames per second until
// `until` returns true (checked before every frame; it may also do per-frame
// work of its own). Each frame advances every device by the real time that
// passed, capped at `maxDeltaTime`. Returns the number of frames run.
long RunRealtime(std::span<Device* const> devices, double fps, const std::function<bool()>& until,
                 double maxDeltaTime = 1.0 / 3.0);
long RunRealtime(Device& device, double fps, const std::function<bool()>& until, double maxDeltaTime = 1.0 / 3.0);

}  // namespace tavro::engine
