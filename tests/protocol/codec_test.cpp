/*
 * Checks the message codec with one sample of each kind and with bytes written by hand. The
 * samples serve the tests of type codes, round trips and truncation, so a new kind added to the
 * table is covered by all of them at once. Handmade bytes cover what the encoder would not write:
 * malformed input and the wider msgpack forms of a value. The last tests decode into a message
 * that already holds another, and refuse a non-finite vector.
 */
#include "protocol/codec.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace tavro::protocol {
namespace {

// The values reach past the smallest encodings: the text has letters of two bytes each in UTF-8,
// and 300000 does not fit in 16 bits. Tests that replace these arguments with fewer rely on there
// being eight, starting with an int, a float and a bool.
RpcArgs EveryArgumentType() {
  return {-7,
          2.5f,
          true,
          std::string("Ünï"),
          std::vector<int>{1, -2, 300000},
          glm::vec3(1.0f, -2.0f, 3.5f),
          glm::quat(0.5f, -0.5f, 0.25f, 0.75f),
          PlayerRef{12}};
}

// Holds a false and an empty list on purpose: both must come back as values of their type, not as
// missing entries.
PropertyTable EveryPropertyType() {
  return {{"Round", std::int32_t{-3}},
          {"Speed", 0.5f},
          {"isDead", false},
          {"GameMode", std::string("Murder")},
          {"Boxes", std::vector<int>{}}};
}

// One message of each kind with the type code peers know that kind by. A kind
// keeps its code for good; a new kind gets a row here with the code it is given.
struct Sample {
  // Written as a plain number in the rows rather than taken from kTypeCode, so changing that
  // constant makes a test fail.
  int typeCode;
  Message message;
};

std::vector<Sample> OneOfEveryKind() {
  const PlayerInfo player{3, "Nick", "nick-id", EveryPropertyType()};
  // Empty and absent values stand among the full ones, such as the nullopt in SetRoomFlags, room
  // R2 without properties and friend b without a room, so their round trip is tested too. Codes
  // need not be contiguous: they go from 30 to 40.
  return {
      {0, Hello{"ticket.sig", "Nick", "nick-id", "v1.5"}},
      {1, JoinLobby{}},
      {2, CreateRoom{"Server 123", 10, true, false, EveryPropertyType(), {"MapName"}, {{"TeamId", 0}}, "s3cret"}},
      {3, JoinRoom{"Server 123", {{"PlayFabId", std::string("A1")}}, "s3cret"}},
      {4, LeaveRoom{}},
      {5, SetRoomFlags{false, std::nullopt}},
      {6, SetMaster{4}},
      {7, FindFriends{{"a", "b"}}},
      {8, Ping{12.25}},
      {9, RoomPropertyChange{1, "RoundState", std::string("BeforeRound")}},
      {10, PlayerPropertyChange{1, 2, "Kills", std::int32_t{5}}},
      {11, RpcCall{2, 1234.5, RpcTarget::Player, 3, 1001, "PhotonFinishRoundSettings", EveryArgumentType()}},
      {12, Instantiation{2, 99.0, 2001, "Player", {1, 2, 3}, {1, 0, 0, 0}, {7, std::string("x")}}},
      {13, DestroyView{2, 2001}},
      {14, ViewState{2, 100.0, 2001, {glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0)}}},
      {15, CustomEvent{2, RpcTarget::Others, 0, 9, {0, 255, 7}}},
      {16, Welcome{"Nick", "nick-id", 3.0}},
      {17, JoinedLobby{}},
      {18, RoomListUpdate{{RoomInfo{"R1", {{"MapName", std::string("Manor")}}, 3, 10, true, true, false, true},
                           RoomInfo{"R2", {}, 0, 0, false, true, true, false}}}},
      {19, LobbyStatistics{17, 4}},
      {20, JoinedRoom{true, "R1", 10, true, true, EveryPropertyType(), {"MapName"}, 3, 1, {player, player}}},
      {21, OperationFailed{Operation::JoinRoom, ErrorCode::GameFull, "Game full"}},
      {22, LeftRoom{}},
      {23, PlayerEntered{player}},
      {24, PlayerLeft{3}},
      {25, MasterChanged{4}},
      {26, RoomFlagsChanged{false, true}},
      {27, FriendList{{FriendInfo{"a", true, true, "R1"}, FriendInfo{"b", false, false, ""}}}},
      {28, Pong{1.0, 2.0}},
      {29, Goodbye{CloseReason::TooManyFaults, "flood"}},
      {30, VoiceFrame{2, 4, 17, {0x48, 0, 255}}},
      {40, SendPrivateMessage{7, "B0B", "/hello"}},
      {41, SetAcceptedSenders{{"A11", "B0B"}}},
      {42, PrivateMessage{"A11", "Alice", "*4", 1767225600.5}},
      {43, PrivateMessageResult{7, PrivateMessageStatus::RecipientOffline, "", 1767225600.5}},
  };
}

// The first field of an encoded message, its type code.
int EncodedTypeCode(const Bytes& bytes) {
  // Unpacks with the msgpack library itself, so the check does not lean on the decoder or on
  // PeekTypeCode.
  const msgpack::object_handle handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const msgpack::object& message = handle.get();
  // -1 equals no code in the table, so a message of the wrong shape fails the comparison.
  if (message.type != msgpack::type::ARRAY || message.via.array.size == 0) return -1;
  return message.via.array.ptr[0].as<int>();
}

TEST(CodecTest, EveryKindIsSentUnderItsPinnedTypeCode) {
  // Indexed by the position of the alternative in the variant, which need not equal its type code.
  std::vector<bool> pinned(std::variant_size_v<Message>);
  for (const auto& [typeCode, sample] : OneOfEveryKind()) {
    pinned[sample.index()] = true;
    EXPECT_EQ(EncodedTypeCode(Encode(sample)), typeCode) << "row of type code " << typeCode;
  }
  // Finds an alternative that was added to Message without a row, which the loop above cannot
  // notice.
  for (std::size_t kind = 0; kind < pinned.size(); ++kind) {
    EXPECT_TRUE(pinned[kind]) << "alternative " << kind << " of Message has no row pinning its type code";
  }
}

TEST(CodecTest, EveryKindRoundTripsAndKeepsArgumentTypes) {
  const auto samples = OneOfEveryKind();
  // Compares counts only: a doubled row could hide a missing one here, but not in the test of
  // pinned codes.
  ASSERT_EQ(samples.size(), std::variant_size_v<Message>) << "add a sample for the new message kind";
  for (const auto& [typeCode, sample] : samples) {
    EXPECT_EQ(Decode(Encode(sample)), sample) << "type code " << typeCode;
  }
  // Equal numbers of different types stay apart (int 1, float 1, bool true).
  const RpcCall call{0, 0, RpcTarget::All, 0, 1, "M", {1, 1.0f, true}};
  const auto decoded = std::get<RpcCall>(Decode(Encode(call)));
  EXPECT_TRUE(std::holds_alternative<int>(decoded.args[0]));
  EXPECT_TRUE(std::holds_alternative<float>(decoded.args[1]));
  EXPECT_TRUE(std::holds_alternative<bool>(decoded.args[2]));
}

TEST(CodecTest, PeekTypeCodeReadsTheKindWithoutDecodingAndRefusesWhatIsNoMessage) {
  for (const auto& [typeCode, sample] : OneOfEveryKind()) {
    EXPECT_EQ(PeekTypeCode(Encode(sample)), typeCode) << "type code " << typeCode;
  }
  // 0x1E is 30, a code in use, so a peek that merely took the second byte would wrongly answer for
  // the third and fourth entries. In turn: no bytes, an array header with nothing after it, an
  // empty array, an integer instead of an array, and code 30 in the uint8 form 0xCC 0x1E, which
  // the peek is expected to refuse.
  const std::vector<Bytes> notMessages = {{}, {0x91}, {0x90, 0x1E}, {0x05, 0x1E}, {0x92, 0xCC, 0x1E}};
  for (const auto& bytes : notMessages) EXPECT_FALSE(PeekTypeCode(bytes).has_value());
}

// These four types carry nothing but a code, which is all TypeCodeTable is given to work with
// here. 0 and 255 are the ends of the byte range.
struct First {
  static constexpr std::uint8_t kTypeCode = 0;
};
struct Second {
  static constexpr std::uint8_t kTypeCode = 7;
};
struct SecondAgain {
  static constexpr std::uint8_t kTypeCode = 7;
};
struct Last {
  static constexpr std::uint8_t kTypeCode = 255;
};

TEST(CodecTest, TypeCodeCheckCatchesKindsSharingACode) {
  EXPECT_TRUE(TypeCodesAreDistinct(TypeCodeTable<std::variant<First, Second, Last>>::codes));
  EXPECT_FALSE(TypeCodesAreDistinct(TypeCodeTable<std::variant<First, Second, SecondAgain, Last>>::codes));
  // The shared code is not on neighbours here, so a check that compared only adjacent entries
  // would miss it.
  EXPECT_FALSE(TypeCodesAreDistinct(TypeCodeTable<std::variant<Last, First, Last>>::codes));
}

TEST(CodecTest, EveryTruncationOfAValidMessageIsRejected) {
  for (const auto& [typeCode, sample] : OneOfEveryKind()) {
    const Bytes bytes = Encode(sample);
    // Stops one short of the full size, since the whole message is valid: one of 11 bytes is cut
    // at 0 to 10.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      EXPECT_THROW(Decode(std::span(bytes.data(), length)), DecodeError)
          << "type code " << typeCode << " cut at " << length;
    }
  }
}

// Writes its arguments as one msgpack array without regard to what any message kind requires, so
// tests can build wrong field counts and types. Pack(200) gives 0x91 0xCC 0xC8: an array of one,
// holding 200 as a uint8.
template <typename... Items>
Bytes Pack(const Items&... items) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> packer(buffer);
  packer.pack_array(sizeof...(Items));
  (packer.pack(items), ...);
  return Bytes(buffer.data(), buffer.data() + buffer.size());
}

TEST(CodecTest, MalformedInputIsRejected) {
  Bytes trailing = Encode(Ping{1.0});
  // 0xC0 is nil, a complete value by itself, so only the check for leftover bytes can object to
  // it.
  trailing.push_back(0xC0);
  Bytes hugeArray = {0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x08};  // array32 claiming 4 billion items
  // A str32 header claiming 2147483647 bytes, with none behind it.
  Bytes hugeString = {0x92, 0x09, 0xDB, 0x7F, 0xFF, 0xFF, 0xFF};
  Bytes nested(64, 0x91);  // arrays nested far deeper than any message
  // Some values are chosen to expose a lenient reader. 2^40 has 32 zero low bits, so narrowing it
  // silently would give a valid actor 0, and 1.5 is packed as a double, which must not be taken
  // for a float property. 0xC1 is the one lead byte msgpack never assigns.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"not an array", Pack(std::string("x"))},
      {"no type code", Bytes{0x90}},
      {"unknown type code", Pack(200)},
      {"type code not an integer", Pack(std::string("Ping"))},
      {"too few fields", Pack(Ping::kTypeCode)},
      {"too many fields", Pack(Ping::kTypeCode, 1.0, 2.0)},
      {"field of the wrong type", Pack(SetMaster::kTypeCode, std::string("4"))},
      {"integer beyond int32", Pack(SetMaster::kTypeCode, std::int64_t{1} << 40)},
      {"double where a float property is expected", Pack(RoomPropertyChange::kTypeCode, 1, std::string("k"), 1.5)},
      {"unsupported property type", Pack(RoomPropertyChange::kTypeCode, 1, std::string("k"), msgpack::type::nil_t())},
      {"non-finite time", Pack(Ping::kTypeCode, std::numeric_limits<double>::quiet_NaN())},
      {"target out of range", Pack(RpcCall::kTypeCode, 1, 0.0, 9, 0, 1, std::string("M"), std::vector<int>{})},
      {"trailing bytes", trailing},
      {"hostile array length", hugeArray},
      {"hostile string length", hugeString},
      {"nested too deep", nested},
      {"hostile map length", Bytes{0x93, 0x03, 0xA1, 'R', 0xDF, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"reserved byte", Bytes{0x92, Ping::kTypeCode, 0xC1}},
  };
  for (const auto& c : cases) {
    // Only DecodeError passes: an allocation failure caused by believing a claimed length would
    // fail the test.
    EXPECT_THROW(Decode(c.bytes), DecodeError) << c.what;
  }
}

TEST(CodecTest, EveryByteThatIsNoKindsCodeIsRefusedAsAnUnknownType) {
  const auto& known = TypeCodeTable<Message>::codes;
  // An int counter, because a byte would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code <= 255; ++code) {
    if (std::find(known.begin(), known.end(), code) != known.end()) continue;
    try {
      // The code is sent without any fields, so the decoder has to object to the type before it
      // counts them. The text is checked below because a complaint about too few fields is also a
      // DecodeError.
      Decode(Pack(code));
      ADD_FAILURE() << "type code " << code << " decoded";
    } catch (const DecodeError& error) {
      EXPECT_NE(std::string_view(error.what()).find("unknown message type"), std::string_view::npos)
          << "type code " << code << ": " << error.what();
    }
  }
}

// Other msgpack writers may pick wider forms than ours; each form of a value
// reads as that value, and each cut short is refused.
TEST(CodecTest, EveryFormOfAValueDecodesAlike) {
  // Builds a SetMaster message from the raw bytes of its single field. For int8 -128 the whole
  // message is 0x92, 0x06, 0xD0, 0x80.
  const auto setMaster = [](std::initializer_list<std::uint8_t> actor) {
    Bytes bytes{0x92, SetMaster::kTypeCode};
    for (std::uint8_t byte : actor) bytes.push_back(byte);
    return bytes;
  };
  // Msgpack integers are big-endian: 0xFC 0x18 is 64536, which as an int16 is -1000. The uint64
  // and int64 rows sit on the ends of the int32 range, 2147483647 and -2147483648, to show that a
  // wide form is fine while its value fits. In the last row the player is an extension of length 4
  // and type 3 whose payload holds 12 with the low byte first, unlike msgpack's own integers.
  const struct {
    const char* what;
    Bytes bytes;
    Message expected;
  } cases[] = {
      {"positive fixint", setMaster({0x05}), SetMaster{5}},
      {"uint8", setMaster({0xCC, 0xC8}), SetMaster{200}},
      {"uint16", setMaster({0xCD, 0x12, 0x34}), SetMaster{0x1234}},
      {"uint32", setMaster({0xCE, 0x00, 0x01, 0x86, 0xA0}), SetMaster{100000}},
      {"uint64", setMaster({0xCF, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}), SetMaster{0x7FFFFFFF}},
      {"negative fixint", setMaster({0xFB}), SetMaster{-5}},
      {"int8", setMaster({0xD0, 0x80}), SetMaster{-128}},
      {"int8 holding a positive", setMaster({0xD0, 0x05}), SetMaster{5}},
      {"int16", setMaster({0xD1, 0xFC, 0x18}), SetMaster{-1000}},
      {"int32", setMaster({0xD2, 0xFF, 0xFE, 0x79, 0x60}), SetMaster{-100000}},
      {"int64", setMaster({0xD3, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}), SetMaster{-0x7FFFFFFF - 1}},
      {"array16, str8, map16", Bytes{0xDC, 0x00, 0x04, 0x03, 0xD9, 0x02, 'A', 'b', 0xDE, 0x00, 0x00, 0xA0},
       JoinRoom{"Ab", {}, ""}},
      {"array32, str16, map32",
       Bytes{0xDD, 0, 0, 0, 0x04, 0x03, 0xDA, 0x00, 0x02, 'A', 'b', 0xDF, 0, 0, 0, 0x01, 0xA1, 'k', 0x07, 0xA0},
       JoinRoom{"Ab", {{"k", 7}}, ""}},
      {"str32", Bytes{0x94, 0x03, 0xDB, 0, 0, 0, 0x02, 'A', 'b', 0x80, 0xDB, 0, 0, 0, 0x01, 'p'},
       JoinRoom{"Ab", {}, "p"}},
      {"bin16", Bytes{0x96, 0x0F, 0x01, 0x01, 0x00, 0x09, 0xC5, 0x00, 0x02, 0xAB, 0xCD},
       CustomEvent{1, RpcTarget::Others, 0, 9, {0xAB, 0xCD}}},
      {"bin32", Bytes{0x96, 0x0F, 0x01, 0x01, 0x00, 0x09, 0xC6, 0, 0, 0, 0x01, 0xAB},
       CustomEvent{1, RpcTarget::Others, 0, 9, {0xAB}}},
      {"ext8 player", Bytes{0x98, RpcCall::kTypeCode,
                            0x01, 0xCB,
                            0,    0,
                            0,    0,
                            0,    0,
                            0,    0,
                            0x00, 0x00,
                            0x01, 0xA1,
                            'M',  0x91,
                            0xC7, 0x04,
                            0x03, 0x0C,
                            0x00, 0x00,
                            0x00},
       RpcCall{1, 0.0, RpcTarget::All, 0, 1, "M", {PlayerRef{12}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.expected) << c.what;
    // Cuts fall inside the wide length and number headers too, which the samples of our own
    // encoder may not contain.
    for (std::size_t length = 0; length < c.bytes.size(); ++length) {
      EXPECT_THROW(Decode(std::span(c.bytes.data(), length)), DecodeError) << c.what << " cut at " << length;
    }
  }
}

TEST(CodecTest, DecodingOverAnEarlierMessageLeavesNothingOfIt) {
  Message slot;
  // Fills the slot with eight arguments, so the three decoded next must both replace values and
  // shrink the list.
  Decode(Encode(RpcCall{2, 5.0, RpcTarget::Others, 0, 1001, "DoDamage", EveryArgumentType()}), slot);
  // Fewer arguments, each of another type than the one before it in its place.
  const RpcCall shorter{3, 6.0, RpcTarget::All, 0, 2001, "Go", {std::string("s"), 1, std::vector<int>{3}}};
  Decode(Encode(shorter), slot);
  EXPECT_EQ(slot, Message(shorter));
  RpcCall sameLengths = shorter;  // texts of the same length as before, other letters
  sameLengths.method = "Up";
  sameLengths.args[0] = std::string("t");
  // With equal lengths no size changes, so a decoder that reused the old text without copying the
  // new letters would be caught here.
  Decode(Encode(sameLengths), slot);
  EXPECT_EQ(slot, Message(sameLengths));
  const JoinedRoom room{false, "R", 0, true, true, {{"a", 1}}, {}, 2, 1, {PlayerInfo{1, "A", "a", {}}}};
  // Switches the slot to another kind and gives it one property and one player, which the smaller
  // room after it must not keep.
  Decode(Encode(room), slot);
  const JoinedRoom smaller{false, "S", 0, true, true, {}, {}, 1, 1, {}};
  Decode(Encode(smaller), slot);
  EXPECT_EQ(slot, Message(smaller));
}

TEST(CodecTest, NonFiniteVectorArgumentIsRejected) {
  RpcCall call{
      0, 0, RpcTarget::All, 0, 1, "PhotonCreateProjectile", {glm::vec3(std::numeric_limits<float>::infinity(), 0, 0)}};
  // Msgpack can carry an infinity, so refusing it takes a check of the number itself.
  EXPECT_THROW(Decode(Encode(call)), DecodeError);
}

}  // namespace
}  // namespace tavro::protocol
