#include "protocol/codec.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cmath>
#include <limits>

namespace tavro::protocol {
namespace {

RpcArgs EveryArgumentType() {
    return {-7, 2.5f, true, std::string("Ünï"), std::vector<int>{1, -2, 300000}, glm::vec3(1.0f, -2.0f, 3.5f),
            glm::quat(0.5f, -0.5f, 0.25f, 0.75f), PlayerRef{12}};
}

PropertyTable EveryPropertyType() {
    return {{"Round", std::int32_t{-3}}, {"Speed", 0.5f}, {"isDead", false},
            {"GameMode", std::string("Murder")}, {"Boxes", std::vector<int>{}}};
}

std::vector<Message> OneOfEveryKind() {
    const PlayerInfo player{3, "Nick", "nick-id", EveryPropertyType()};
    return {
        Hello{"ticket.sig", "Nick", "nick-id", "v1.5"},
        JoinLobby{},
        CreateRoom{"Server 123", 10, true, false, EveryPropertyType(), {"MapName", "Pass"}, {{"TeamId", 0}}},
        JoinRoom{"Server 123", {{"PlayFabId", std::string("A1")}}},
        LeaveRoom{},
        SetRoomFlags{false, std::nullopt},
        SetMaster{4},
        FindFriends{{"a", "b"}},
        Ping{12.25},
        RoomPropertyChange{1, "RoundState", std::string("BeforeRound")},
        PlayerPropertyChange{1, 2, "Kills", std::int32_t{5}},
        RpcCall{2, 1234.5, RpcTarget::Player, 3, 1001, "PhotonFinishRoundSettings", EveryArgumentType()},
        Instantiation{2, 99.0, 2001, "Player", {1, 2, 3}, {1, 0, 0, 0}, {7, std::string("x")}},
        DestroyView{2, 2001},
        ViewState{2, 100.0, 2001, {glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0)}},
        CustomEvent{2, RpcTarget::Others, 0, 9, {0, 255, 7}},
        Welcome{"Nick", "nick-id", 3.0},
        JoinedLobby{},
        RoomListUpdate{{RoomInfo{"R1", {{"MapName", std::string("Manor")}}, 3, 10, true, true, false},
                        RoomInfo{"R2", {}, 0, 0, false, true, true}}},
        LobbyStatistics{17, 4},
        JoinedRoom{true, "R1", 10, true, true, EveryPropertyType(), {"MapName"}, 3, 1, {player, player}},
        OperationFailed{Operation::JoinRoom, ErrorCode::GameFull, "Game full"},
        LeftRoom{},
        PlayerEntered{player},
        PlayerLeft{3},
        MasterChanged{4},
        RoomFlagsChanged{false, true},
        FriendList{{FriendInfo{"a", true, true, "R1"}, FriendInfo{"b", false, false, ""}}},
        Pong{1.0, 2.0},
        Goodbye{CloseReason::TooManyFaults, "flood"},
    };
}

TEST(CodecTest, EveryKindRoundTripsAndKeepsArgumentTypes) {
    const auto samples = OneOfEveryKind();
    ASSERT_EQ(samples.size(), std::variant_size_v<Message>) << "add a sample for the new message kind";
    for (const auto& sample : samples) {
        const Bytes bytes = Encode(sample);
        EXPECT_EQ(Decode(bytes), sample) << "kind " << sample.index();
    }
    // Equal numbers of different types stay apart (int 1, float 1, bool true).
    const RpcCall call{0, 0, RpcTarget::All, 0, 1, "M", {1, 1.0f, true}};
    const auto decoded = std::get<RpcCall>(Decode(Encode(call)));
    EXPECT_TRUE(std::holds_alternative<int>(decoded.args[0]));
    EXPECT_TRUE(std::holds_alternative<float>(decoded.args[1]));
    EXPECT_TRUE(std::holds_alternative<bool>(decoded.args[2]));
}

TEST(CodecTest, EveryTruncationOfAValidMessageIsRejected) {
    for (const auto& sample : OneOfEveryKind()) {
        const Bytes bytes = Encode(sample);
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            EXPECT_THROW(Decode(std::span(bytes.data(), length)), DecodeError)
                << "kind " << sample.index() << " cut at " << length;
        }
    }
}

template <typename... Items>
Bytes Pack(const Items&... items) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(sizeof...(Items));
    (packer.pack(items), ...);
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

constexpr std::uint8_t kPing = 8;
constexpr std::uint8_t kSetMaster = 6;
constexpr std::uint8_t kRoomPropertyChange = 9;
constexpr std::uint8_t kRpcCall = 11;

TEST(CodecTest, MalformedInputIsRejected) {
    Bytes trailing = Encode(Ping{1.0});
    trailing.push_back(0xC0);
    Bytes hugeArray = {0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x08};  // array32 claiming 4 billion items
    Bytes hugeString = {0x92, 0x09, 0xDB, 0x7F, 0xFF, 0xFF, 0xFF};
    Bytes nested(64, 0x91);  // arrays nested far deeper than any message
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"nothing", {}},
        {"not an array", Pack(std::string("x"))},
        {"no type code", Bytes{0x90}},
        {"unknown type code", Pack(200)},
        {"type code not an integer", Pack(std::string("Ping"))},
        {"too few fields", Pack(kPing)},
        {"too many fields", Pack(kPing, 1.0, 2.0)},
        {"field of the wrong type", Pack(kSetMaster, std::string("4"))},
        {"integer beyond int32", Pack(kSetMaster, std::int64_t{1} << 40)},
        {"double where a float property is expected",
         Pack(kRoomPropertyChange, 1, std::string("k"), 1.5)},
        {"unsupported property type", Pack(kRoomPropertyChange, 1, std::string("k"), msgpack::type::nil_t())},
        {"non-finite time", Pack(kPing, std::numeric_limits<double>::quiet_NaN())},
        {"target out of range", Pack(kRpcCall, 1, 0.0, 9, 0, 1, std::string("M"), std::vector<int>{})},
        {"trailing bytes", trailing},
        {"hostile array length", hugeArray},
        {"hostile string length", hugeString},
        {"nested too deep", nested},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(Decode(c.bytes), DecodeError) << c.what;
    }
}

TEST(CodecTest, NonFiniteVectorArgumentIsRejected) {
    RpcCall call{0, 0, RpcTarget::All, 0, 1, "PhotonCreateProjectile",
                 {glm::vec3(std::numeric_limits<float>::infinity(), 0, 0)}};
    EXPECT_THROW(Decode(Encode(call)), DecodeError);
}

}  // namespace
}  // namespace tavro::protocol
