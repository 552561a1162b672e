// Writes one encoded message of each common kind into DIR, as a starting
// corpus for tavro_codec_fuzz: tavro_codec_fuzz_seeds DIR
#include "protocol/codec.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  using namespace tavro::protocol;
  if (argc != 2) {
    std::cerr << "usage: tavro_codec_fuzz_seeds DIR\n";
    return 2;
  }
  // Mixes value types, so each seed that carries the table covers int, float, bool, text and int
  // list at once.
  const PropertyTable table{{"Round", 3},
                            {"Speed", 0.5f},
                            {"isDead", true},
                            {"Mode", std::string("Murder")},
                            {"Boxes", std::vector<int>{1, 2}}};
  // Adds a vector, a rotation and a player reference to those types. glm::quat takes w first, so
  // (1, 0, 0, 0) is the identity rotation.
  const RpcArgs args{
      1, 2.5f, false, std::string("x"), std::vector<int>{3}, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), PlayerRef{2}};
  const PlayerInfo player{2, "Nick", "Nick", table};
  const Message seeds[] = {
      Hello{"a.b", "Nick", "Nick", "v1"},
      CreateRoom{"R", 10, true, true, table, {"Mode"}, table, "pw"},
      JoinRoom{"R", table, "pw"},
      SetRoomFlags{false, std::nullopt},
      FindFriends{{"a", "b"}},
      RoomPropertyChange{1, "RoundState", std::string("StartRound")},
      PlayerPropertyChange{1, 2, "Kills", 3},
      RpcCall{1, 12.5, RpcTarget::AllBuffered, 0, 1001, "DoDamage", args},
      Instantiation{1, 1.0, 1001, "Player", {1, 2, 3}, {1, 0, 0, 0}, args},
      ViewState{1, 2.0, 1001, args},
      CustomEvent{1, RpcTarget::Player, 2, 7, {1, 2, 3}},
      RoomListUpdate{{RoomInfo{"R", table, 1, 10, true, true, false, true}}},
      JoinedRoom{true, "R", 10, true, true, table, {"Mode"}, 1, 1, {player}},
      OperationFailed{Operation::JoinRoom, ErrorCode::GameFull, "Game full"},
      FriendList{{FriendInfo{"a", true, true, "R"}}},
      Goodbye{CloseReason::TooManyFaults, "bye"},
      VoiceFrame{3, 2, 7, {0x48, 1, 2}},
  };
  // Creates missing parent folders and accepts an existing DIR, where seeds with the same numbers
  // are overwritten.
  std::filesystem::create_directories(argv[1]);
  int n = 0;
  for (const auto& seed : seeds) {
    const Bytes bytes = Encode(seed);
    // The number is the position in the array: Hello becomes seed-0, CreateRoom seed-1, so an
    // entry inserted in the middle renames those after it. Binary mode keeps the encoded bytes
    // unchanged, and the temporary stream closes the file at the end of the statement.
    std::ofstream(std::filesystem::path(argv[1]) / ("seed-" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
