#pragma once

#include <map>
#include <string>

#include "game/social/message.h"
#include "platform/engine/event.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Carries the messenger's messages between players. A message goes to the
// room service, which hands it to the recipient's connection wherever the
// recipient is; when the service answers that the recipient is not there, or
// the device is not connected, it is left in the recipient's backend mailbox.
// The service counts a connection as there only once it has been told whom
// the player takes messages from, so the mailbox is emptied at every sign-in
// and, once per connection, as soon as the service has that list. Every
// arriving message, and the sender's own copy once its delivery is confirmed,
// enters the dialogs through Messenger::OnPrivateMessage, under the name the
// services vouch for. The room service is told whom this player takes
// messages from (its friends) each time the friend list arrives.
class MessengerDelivery final : private realtime::RealtimeCallbacks {
 public:
  static constexpr std::size_t kMaxCharacters = 1000;

  explicit MessengerDelivery(engine::Device& device);
  ~MessengerDelivery() override;
  MessengerDelivery(const MessengerDelivery&) = delete;
  MessengerDelivery& operator=(const MessengerDelivery&) = delete;

  // Gives the device its delivery (once; later calls return the same one).
  static MessengerDelivery& Install(engine::Device& device);

  // Takes out what waits in this player's mailbox.
  void DrainMailbox();

 private:
  struct Outgoing {
    std::string toName;
    std::string toId;
    Message message;
  };

  void Send(const std::string& toName, const Message& message);
  void SendToMailbox(Outgoing outgoing);
  void Delivered(const Outgoing& outgoing, const char* via);
  void Refused(const std::string& toName, const std::string& reason, const char* via);
  void Receive(const std::string& fromId, const std::string& fromName, const std::string& text, std::int64_t sentAtUtc,
               const char* via);
  void TellAcceptedSenders();
  void DrainOnceTheServiceHasTheAcceptedSenders();
  void OnSignedIn();

  void OnConnectedToMaster() override;
  void OnDisconnected(realtime::DisconnectCause cause) override;
  void OnPrivateMessage(const protocol::PrivateMessage& message) override;
  void OnPrivateMessageResult(const protocol::PrivateMessageResult& result) override;

  engine::Device* device_;
  std::map<int, Outgoing> awaiting_;  // by request id, until the room service answers
  bool drainedOnConnection_ = false;  // since the current connection's list was given
  engine::Subscription realtimeNotices_;
  engine::Subscription composed_;
  engine::Subscription signedIn_;
  engine::Subscription friendsLoaded_;
};

}  // namespace tavro::game
