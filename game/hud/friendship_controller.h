#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

class FriendshipUI;

// Friend requests between players of one room. The requester's device
// stores the request with the backend as it asks and tells the room; the
// receiver sees a pop-up and answers for itself (the backend makes the two
// friends only when such a request exists), and 3 s later tells the room so
// that both sides clear their lists and the requester reloads its friends.
// That later call names the request answered, not the one shown by then.
class FriendshipController : public engine::Component {
 public:
  static constexpr float kAnswerDelaySeconds = 3.0f;

  engine::Handle<FriendshipUI> friendshipUI;
  std::string nowRequestFriendshipId;
  std::string nowRequestFriendshipName;
  std::vector<std::string> sentFriendshipRequestList;
  std::vector<std::string> receivedFriendshipRequestNameList;
  std::vector<std::string> receivedFriendshipRequestIdsList;

  // Builds the controller on the match controller's object and its pop-up under hud.
  static FriendshipController& Create(engine::GameObject& controllerObject, engine::GameObject& hud);

  // Binds the pop-up's buttons and listens to the match controller's friendship calls.
  void Init();
  // Whether this client asked the player of that nickname in this match.
  [[nodiscard]] bool IsSentRequest(const std::string& name) const;
  // Asks the player of nickname receiverName (the player list's friend button).
  void SendFriendshipRequest(const std::string& senderName, const std::string& receiverName,
                             const std::string& senderId);
  void RecieveFriendshipRequest(const std::string& senderName, const std::string& senderId,
                                const std::string& receiverName);
  void ReceiveFriendshipRequest(const std::string& name, const std::string& id);
  void Accept();
  void Decline();
  void SendAnswerFriendshipRequest(bool answer);
  void RecieveFriendshipRequestAnswer(const std::string& senderName, const std::string& senderId,
                                      const std::string& receiverId, const std::string& receiverName, bool answer);
  void Close();

 private:
  void Start() override;

  std::vector<engine::Subscription> subscriptions_;
  // Ids of the requests answered in the last 3 s, whose answer the room has not heard yet.
  std::vector<std::string> answeringIds_;
};

}  // namespace tavro::game
