#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/password_hasher.h"

namespace tavro::backendsvc {

struct BackendSettings {
  std::int64_t ticketLifetimeSeconds = 3600;
  std::int64_t deviceTokenLifetimeSeconds = 30 * 24 * 3600;
  std::int64_t resetCodeLifetimeSeconds = 3600;
  // Requests per second allowed per player and per address; 0 turns the limit off.
  double rateLimitPerSecond = 20;
  PasswordHashCost hashCost;
  unsigned hashParallel = 2;
  unsigned hashQueue = 8;
  // Wrong passwords in a row that lock an account for password sign-ins, and
  // how long: each lock takes the next step, the last one repeats.
  int accountLockAttempts = 5;
  std::vector<std::int64_t> accountLockSteps = {60, 300, 900};
  // Failed password sign-ins from one address, across accounts, within the
  // window that lock the address for password sign-ins.
  int addressLockAttempts = 10;
  std::int64_t addressLockSeconds = 600;
  std::int64_t addressWindowSeconds = 600;
  // Development only: also write outgoing mails (reset codes included) to the log.
  bool logMails = false;
  // The key the room service presents on the play-record channel; without one
  // the channel refuses every request. Never logged nor shown in metrics.
  std::optional<std::string> serviceKey;
  // A recorded round end pays a "FinishGame" report only this long after it ended.
  std::int64_t roundPaySeconds = 600;
  // A report that no record matches yet waits this long for one.
  std::int64_t reportHoldSeconds = 60;
  // Private messages one player may leave in mailboxes per minute; 0 turns the limit off.
  double messagesPerMinute = 20;
  // Rewarded adverts ("WatchAdd" and "FinishVideo" together) paid to one
  // player within any hour and any day; 0 turns that cap off.
  int advertRewardsPerHour = 5;
  int advertRewardsPerDay = 40;
  // A report sooner than this after the player's previous paid one is
  // refused: no advert is that short.
  std::int64_t advertMinGapSeconds = 10;
  // The address players reach the service at ("https://api.example"), for
  // the addresses of uploaded avatars; empty: taken from each upload's Host.
  std::string publicUrl;
};

}  // namespace tavro::backendsvc
