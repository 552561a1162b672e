/*
 * Moves private messages between this device and the realtime service, with the backend mailbox as
 * the second way. A composed message is checked, sent to the service and kept in awaiting_ under
 * its request id until a result arrives; without a request id, on an absent recipient or after a
 * disconnect it goes to the mailbox. Incoming messages from both ways meet in Receive, and the
 * sender's own copy passes through Delivered. The mailbox is emptied at sign-in and once per
 * connection, after the service has the list of accepted senders.
 */
#include "game/social/messenger_delivery.h"

#include <vector>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/account/utf8.h"
#include "game/match/match_event_log.h"
#include "game/social/messenger.h"
#include "game/social/messenger_calendar.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {

MessengerDelivery& MessengerDelivery::Install(engine::Device& device) {
  return device.FindOrEmplace<MessengerDelivery>(device);
}

// The realtime client is asked for callbacks only here, so it must be on the device before the
// delivery is made. Sending looks the client up again each time and copes with its absence.
MessengerDelivery::MessengerDelivery(engine::Device& device) : device_(&device) {
  engine::Device::Scope scope(device);
  if (auto* client = device.Find<realtime::RealtimeClient>()) realtimeNotices_ = client->AddCallbackTarget(*this);
  composed_ = Messenger::Of(device).OnSendPrivateMessage.Subscribe(
      [this](const std::string& toName, const Message& message) { Send(toName, message); });
  signedIn_ = Backend::OnLoginComplete().Subscribe([this] { OnSignedIn(); });
  friendsLoaded_ = Backend::OnCompleteLoadFriends().Subscribe([this] { TellAcceptedSenders(); });
}

MessengerDelivery::~MessengerDelivery() = default;

// This drain ignores drainedOnConnection_ and leaves it unchanged, so the connection's own drain
// still follows once the accepted senders are known.
void MessengerDelivery::OnSignedIn() {
  engine::Device::Scope scope(*device_);
  Messenger::Of(*device_).LoadDialogs();
  Backend::LoadFriends();
  DrainMailbox();
}

// Builds the list anew from the friends whose first tag says the friendship is complete; pending
// requests and untagged entries stay out. An empty list is handed over too, so a player without
// friends also gives the service an answer.
void MessengerDelivery::TellAcceptedSenders() {
  auto* client = device_->Find<realtime::RealtimeClient>();
  if (client == nullptr) return;
  std::vector<std::string> friends;
  for (const auto& entry : Backend::friends()) {
    // The same reading of the tag as the friend check before sending.
    if (!entry.tags.empty() && Backend::GetStatus(entry.tags.front()) == Backend::Status::friend_) {
      friends.push_back(entry.friendPlayerId);
    }
  }
  client->SetAcceptedSenders(std::move(friends));
  // A list that arrives after the connection's welcome: what was sent to this
  // player in between went to the mailbox.
  DrainOnceTheServiceHasTheAcceptedSenders();
}

// May be called from either side, friend list or connection, whichever comes last; the call that
// finds every condition met does the drain. An early return leaves the flag false, so a later call
// can still succeed.
void MessengerDelivery::DrainOnceTheServiceHasTheAcceptedSenders() {
  auto* client = device_->Find<realtime::RealtimeClient>();
  if (client == nullptr || drainedOnConnection_ || !client->AcceptedSendersGiven()) return;
  if (!Backend::Client().HasSession()) return;
  // Set before the request goes out, so a further friend list on the same connection starts no
  // second drain.
  drainedOnConnection_ = true;
  DrainMailbox();
}

void MessengerDelivery::Send(const std::string& toName, const Message& message) {
  // Exactly 1000 characters pass; 1001 are refused here, before any friend lookup or network call.
  if (CharacterCount(message.text) > kMaxCharacters) {
    Refused(toName, "the message is too long", "device");
    return;
  }
  // Only friends take messages; the friend list also knows their player id.
  const std::optional<std::string> toId = Backend::GetFriendPlayfabId(toName);
  if (!toId || !Backend::IsFriend(*toId)) {
    Refused(toName, "not a friend", "device");
    return;
  }
  Outgoing outgoing{toName, *toId, message};
  auto* client = device_->Find<realtime::RealtimeClient>();
  if (const auto requestId = client != nullptr ? client->SendPrivateMessage(*toId, message.text) : std::nullopt) {
    // The entry keeps the whole message, because the result brings back only the request id and a
    // status, and the mailbox may still need the text.
    awaiting_.emplace(*requestId, std::move(outgoing));
    return;
  }
  SendToMailbox(std::move(outgoing));
}

void MessengerDelivery::SendToMailbox(Outgoing outgoing) {
  engine::Device::Scope scope(*device_);
  const std::string toId = outgoing.toId;
  const std::string text = outgoing.message.text;
  // Both callbacks hold copies, since the parameter is gone by the time a later answer comes.
  Backend::Client().SendMailboxMessage(
      toId, text, [this, outgoing] { Delivered(outgoing, "mailbox"); },
      [this, toName = outgoing.toName](const backend::BackendError& error) {
        Refused(toName, error.message.empty() ? error.error : error.message, "mailbox");
      });
}

void MessengerDelivery::Delivered(const Outgoing& outgoing, const char* via) {
  engine::Device::Scope scope(*device_);
  LogMatchEvent("private_message_sent", {{"to", outgoing.toName}, {"status", "delivered"}, {"via", via}});
  Messenger& messenger = Messenger::Of(*device_);
  // The player's own line enters the dialog only now, so a refused message never shows as sent.
  // The author is this player, while the dialog is the one with the recipient.
  messenger.OnPrivateMessage(Backend::GetPlayerDisplayName(), outgoing.message,
                             messenger.DialogNameWith(outgoing.toName));
}

void MessengerDelivery::Refused(const std::string& toName, const std::string& reason, const char* via) {
  engine::Device::Scope scope(*device_);
  spdlog::warn("{}: a private message to \"{}\" was not delivered: {}", device_->name(), toName, reason);
  LogMatchEvent("private_message_sent", {{"to", toName}, {"status", "refused"}, {"reason", reason}, {"via", via}});
}

void MessengerDelivery::Receive(const std::string& fromId, const std::string& fromName, const std::string& text,
                                std::int64_t sentAtUtc, const char* via) {
  engine::Device::Scope scope(*device_);
  LogMatchEvent("private_message", {{"from", fromId}, {"fromName", fromName}, {"text", text}, {"via", via}});
  Message message;
  message.text = text;
  // Messages store their time as text, so the seconds are converted here: 0 becomes "1970-01-01
  // 00:00:00".
  message.time = MessengerCalendar::FormatUtc(sentAtUtc);
  Messenger& messenger = Messenger::Of(*device_);
  messenger.OnPrivateMessage(fromName, std::move(message), messenger.DialogNameWith(fromName));
}

void MessengerDelivery::DrainMailbox() {
  engine::Device::Scope scope(*device_);
  Backend::Client().DrainMailbox(
      [this](std::vector<backend::MailboxMessage> messages) {
        engine::Device::Scope inner(*device_);
        LogMatchEvent("mailbox_drained", {{"count", messages.size()}});
        for (const auto& waiting : messages) {
          // A mailbox message that carries no sending time is dated with the calendar's present
          // time.
          const std::int64_t sentAt =
              waiting.sentAt ? waiting.sentAt->time_since_epoch().count() : MessengerCalendar::Of(*device_).UtcNow();
          Receive(waiting.from, waiting.fromName, waiting.text, sentAt, "mailbox");
        }
      },
      [this](const backend::BackendError& error) {
        spdlog::warn("{}: Cant load private messages: {}", device_->name(), error.message);
      });
}

void MessengerDelivery::OnConnectedToMaster() {
  // Messages left while this device could not be reached wait in the mailbox;
  // a list known from before was given to the service with the welcome.
  drainedOnConnection_ = false;
  // The flag has to be false by now: still true from the previous connection, it would make this
  // call return without draining.
  DrainOnceTheServiceHasTheAcceptedSenders();
}

void MessengerDelivery::OnDisconnected(realtime::DisconnectCause) {
  // Unanswered messages may or may not have arrived; the mailbox makes sure they do.
  auto waiting = std::move(awaiting_);
  // A moved-from map is valid but its content is unspecified; clearing it makes sure no old
  // request id stays behind.
  awaiting_.clear();
  for (auto& [id, outgoing] : waiting) SendToMailbox(std::move(outgoing));
}

void MessengerDelivery::OnPrivateMessage(const protocol::PrivateMessage& message) {
  Receive(message.from, message.fromName, message.text, static_cast<std::int64_t>(message.sentAt), "relay");
}

void MessengerDelivery::OnPrivateMessageResult(const protocol::PrivateMessageResult& result) {
  const auto it = awaiting_.find(result.requestId);
  // A result whose id is unknown is dropped, for example one for a message that a disconnect has
  // already passed to the mailbox.
  if (it == awaiting_.end()) return;
  // Taken out of the map before acting on it, so one request is settled once even if the same
  // result came again.
  Outgoing outgoing = std::move(it->second);
  awaiting_.erase(it);
  switch (result.status) {
    case protocol::PrivateMessageStatus::Delivered: Delivered(outgoing, "relay"); break;
    case protocol::PrivateMessageStatus::RecipientOffline: SendToMailbox(std::move(outgoing)); break;
    case protocol::PrivateMessageStatus::Refused: Refused(outgoing.toName, result.reason, "relay"); break;
  }
}

}  // namespace tavro::game
