#pragma once

namespace tavro::game {

// Whether the device's player is watching an advert on screen. The advertising
// part writes it; the match controller reads it when the application is paused
// (leaving the room then would cut the advert short). Per device.
struct AdvertWatching {
  bool isWatchingAdd = false;
};

}  // namespace tavro::game
