#pragma once

namespace tavro::game {

class OperationRegistry;

// The friends screen and in-match friend requests for scripts:
// "Friends.OpenFriendsPanel", "Friends.CloseFriendsPanel" and
// "FriendshipController.SendFriendshipRequest" (int actor), which asks that
// player the way the player list's friend button does; and, to set up a
// friendship by display name, "Backend.SendFriendshipRequestTo",
// "Backend.AcceptFriendshipFrom" and "Backend.LoadFriends".
void RegisterFriendsOperations(OperationRegistry& registry);

}  // namespace tavro::game
