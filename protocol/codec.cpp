/*
 * Converts protocol messages to and from msgpack. A message is one array: its type code, then its
 * fields in the order of its Tie overload, with nested records as arrays of their own. Encode
 * sends the fields through the Write overloads into a per-thread ByteSink and copies the result
 * out. Decode has Parser turn the whole input into a flat token list, then the decoder chosen by
 * type code walks it with a Cursor and the Read overloads. Malformed input throws DecodeError, and
 * by then the output message may be partly overwritten.
 */
#include "protocol/codec.h"

#include <msgpack.hpp>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>

namespace tavro::protocol {
namespace {

// ---- which fields each record carries, in wire order ----

auto Tie(RoomInfo& m) {
  // These overloads are the one field list for both directions, so adding, removing or moving an
  // entry changes the wire format, and a reader with another field count refuses the record. They
  // take a non-const reference because Read assigns through the tuple.
  return std::tie(m.name, m.properties, m.playerCount, m.maxPlayers, m.isOpen, m.isVisible, m.removedFromList,
                  m.hasPassword);
}
auto Tie(PlayerInfo& m) { return std::tie(m.actorNumber, m.nickName, m.userId, m.properties); }
auto Tie(FriendInfo& m) { return std::tie(m.userId, m.isOnline, m.isInRoom, m.roomName); }
auto Tie(Hello& m) { return std::tie(m.ticket, m.nickName, m.userId, m.appVersion); }
// With no fields, the message is an array holding just its type code.
auto Tie(JoinLobby&) { return std::tuple<>(); }
auto Tie(CreateRoom& m) {
  return std::tie(m.name, m.maxPlayers, m.isOpen, m.isVisible, m.properties, m.lobbyProperties, m.playerProperties,
                  m.password);
}
auto Tie(JoinRoom& m) { return std::tie(m.name, m.playerProperties, m.password); }
auto Tie(LeaveRoom&) { return std::tuple<>(); }
auto Tie(SetRoomFlags& m) { return std::tie(m.isOpen, m.isVisible); }
auto Tie(SetMaster& m) { return std::tie(m.actorNumber); }
auto Tie(FindFriends& m) { return std::tie(m.userIds); }
auto Tie(Ping& m) { return std::tie(m.clientTime); }
auto Tie(RoomPropertyChange& m) { return std::tie(m.sender, m.key, m.value); }
auto Tie(PlayerPropertyChange& m) { return std::tie(m.sender, m.actorNumber, m.key, m.value); }
auto Tie(RpcCall& m) { return std::tie(m.sender, m.serverTime, m.target, m.targetActor, m.viewId, m.method, m.args); }
auto Tie(Instantiation& m) {
  return std::tie(m.owner, m.serverTime, m.viewId, m.templateName, m.position, m.rotation, m.data);
}
auto Tie(DestroyView& m) { return std::tie(m.sender, m.viewId); }
auto Tie(ViewState& m) { return std::tie(m.sender, m.serverTime, m.viewId, m.state); }
auto Tie(CustomEvent& m) { return std::tie(m.sender, m.target, m.targetActor, m.code, m.payload); }
auto Tie(Welcome& m) { return std::tie(m.nickName, m.userId, m.serverTime); }
auto Tie(JoinedLobby&) { return std::tuple<>(); }
auto Tie(RoomListUpdate& m) { return std::tie(m.rooms); }
auto Tie(LobbyStatistics& m) { return std::tie(m.playersOnline, m.rooms); }
auto Tie(JoinedRoom& m) {
  return std::tie(m.created, m.name, m.maxPlayers, m.isOpen, m.isVisible, m.properties, m.lobbyProperties, m.localActor,
                  m.masterActor, m.players);
}
auto Tie(OperationFailed& m) { return std::tie(m.operation, m.code, m.message); }
auto Tie(LeftRoom&) { return std::tuple<>(); }
auto Tie(PlayerEntered& m) { return std::tie(m.player); }
auto Tie(PlayerLeft& m) { return std::tie(m.actorNumber); }
auto Tie(MasterChanged& m) { return std::tie(m.actorNumber); }
auto Tie(RoomFlagsChanged& m) { return std::tie(m.isOpen, m.isVisible); }
auto Tie(FriendList& m) { return std::tie(m.friends); }
auto Tie(Pong& m) { return std::tie(m.clientTime, m.serverTime); }
auto Tie(Goodbye& m) { return std::tie(m.reason, m.message); }
auto Tie(VoiceFrame& m) { return std::tie(m.sender, m.talk, m.sequence, m.payload); }
auto Tie(SendPrivateMessage& m) { return std::tie(m.requestId, m.to, m.text); }
auto Tie(SetAcceptedSenders& m) { return std::tie(m.playerIds); }
auto Tie(PrivateMessage& m) { return std::tie(m.from, m.fromName, m.text, m.sentAt); }
auto Tie(PrivateMessageResult& m) { return std::tie(m.requestId, m.status, m.reason, m.sentAt); }

// Having a Tie overload is what makes a type a record and routes it to the record forms of Read
// and Write.
template <typename T>
concept Record = requires(T& t) {
  Tie(t);
};

// Extension type codes of the argument types msgpack has no native form for.
constexpr std::int8_t kExtVector3 = 1;
constexpr std::int8_t kExtQuaternion = 2;
constexpr std::int8_t kExtPlayer = 3;

// The highest wire value of an enum sent as a byte. Read accepts each value from 0 up to it, so
// the enumerators must have no gaps, and a specialisation has to name the last one: a value
// appended behind it is refused until this is moved. There is no general definition, so a new enum
// needs its own specialisation.
template <typename E>
constexpr std::underlying_type_t<E> MaxEnum();
template <>
constexpr std::uint8_t MaxEnum<RpcTarget>() {
  return static_cast<std::uint8_t>(RpcTarget::AllBuffered);
}
template <>
constexpr std::uint8_t MaxEnum<Operation>() {
  return static_cast<std::uint8_t>(Operation::JoinRoom);
}
template <>
constexpr std::uint8_t MaxEnum<PrivateMessageStatus>() {
  return static_cast<std::uint8_t>(PrivateMessageStatus::Refused);
}
template <>
constexpr std::uint8_t MaxEnum<CloseReason>() {
  return static_cast<std::uint8_t>(CloseReason::DuplicateSession);
}

// Codes are checked one by one instead of against a maximum, so a new ErrorCode has to be listed
// here before Read accepts it.
bool IsKnown(ErrorCode code) {
  switch (code) {
    case ErrorCode::Ok:
    case ErrorCode::InvalidOperation:
    case ErrorCode::GameDoesNotExist:
    case ErrorCode::GameClosed:
    case ErrorCode::GameFull:
    case ErrorCode::GameIdAlreadyExists:
    case ErrorCode::InvalidRoomName:
    case ErrorCode::WrongPassword: return true;
  }
  return false;
}

// ---- writing ----

// msgpack-cxx writes many small pieces; they go into a buffer that only grows
// (one per thread) and reach the caller's vector in a single copy. The common
// path stays small enough to be inlined into the packer.
class ByteSink {
 public:
  void write(const char* data, std::size_t length) {
    if (size_ + length > buffer_.size()) Grow(size_ + length);
    std::memcpy(buffer_.data() + size_, data, length);
    size_ += length;
  }
  void Clear() { size_ = 0; }
  const std::uint8_t* begin() const { return reinterpret_cast<const std::uint8_t*>(buffer_.data()); }
  const std::uint8_t* end() const { return begin() + size_; }

 private:
  // At least doubles, so many small writes cause few reallocations: from 512 bytes, a need of 600
  // gives 1024 and a need of 3000 gives 3000.
  [[gnu::noinline]] void Grow(std::size_t needed) { buffer_.resize(std::max(buffer_.size() * 2, needed)); }

  // The vector's size is the room there is, size_ the part in use. A write may move the buffer, so
  // pointers from begin and end hold until the next write.
  std::vector<char> buffer_ = std::vector<char>(512);
  std::size_t size_ = 0;
};

// msgpack-cxx packs integral floating-point values as integers, which would turn
// a float argument of 1.0 into an int; floats are therefore written raw.
class Packer : public msgpack::packer<ByteSink> {
 public:
  explicit Packer(ByteSink& sink) : msgpack::packer<ByteSink>(sink), sink_(sink) {}

  // Writes the tag 0xCA and the IEEE bits, highest byte first as msgpack wants: 1.0f has the bits
  // 0x3F800000 and becomes CA 3F 80 00 00. AsFloat32 accepts no other form.
  void RawFloat32(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    char raw[5] = {static_cast<char>(0xCA)};
    for (int i = 0; i < 4; ++i) raw[1 + i] = static_cast<char>(bits >> (24 - 8 * i));
    sink_.write(raw, sizeof raw);
  }
  // The same with the tag 0xCB and eight bytes: 1.0 becomes CB 3F F0 followed by six zero bytes.
  void RawFloat64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    char raw[9] = {static_cast<char>(0xCB)};
    for (int i = 0; i < 8; ++i) raw[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
    sink_.write(raw, sizeof raw);
  }

 private:
  // The sink the base packer writes to as well, so raw floats land in their place among the packed
  // values.
  ByteSink& sink_;
};

// Extension bodies are little-endian, unlike msgpack's own numbers: 1.0f becomes 00 00 80 3F.
// `out` needs four bytes of room for each value.
void PutFloatsLittleEndian(char* out, std::initializer_list<float> values) {
  for (float value : values) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) *out++ = static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
}

// pack_int32 picks the shortest form that holds the value, so 5 takes one byte and 300 takes
// three. The reader therefore goes by value, not by width.
void Write(Packer& p, int v) { p.pack_int32(v); }
void Write(Packer& p, std::uint8_t v) { p.pack_uint8(v); }
void Write(Packer& p, double v) { p.RawFloat64(v); }
void Write(Packer& p, float v) { p.RawFloat32(v); }
void Write(Packer& p, bool v) { v ? p.pack_true() : p.pack_false(); }
void Write(Packer& p, const std::string& v) {
  p.pack_str(static_cast<std::uint32_t>(v.size()));
  p.pack_str_body(v.data(), static_cast<std::uint32_t>(v.size()));
}
void Write(Packer& p, const Bytes& v) {
  p.pack_bin(static_cast<std::uint32_t>(v.size()));
  p.pack_bin_body(reinterpret_cast<const char*>(v.data()), static_cast<std::uint32_t>(v.size()));
}
// An unset value is written as nil instead of being left out, so the record keeps its field count.
void Write(Packer& p, const std::optional<bool>& v) {
  if (v) {
    Write(p, *v);
  } else {
    p.pack_nil();
  }
}
void Write(Packer& p, const glm::vec3& v) {
  char body[12];
  PutFloatsLittleEndian(body, {v.x, v.y, v.z});
  p.pack_ext(sizeof body, kExtVector3);
  p.pack_ext_body(body, sizeof body);
}
void Write(Packer& p, const glm::quat& q) {
  char body[16];
  // The wire order is x, y, z, w. AsQuaternion has to match it, and reads w from offset 12.
  PutFloatsLittleEndian(body, {q.x, q.y, q.z, q.w});
  p.pack_ext(sizeof body, kExtQuaternion);
  p.pack_ext_body(body, sizeof body);
}
void Write(Packer& p, const PlayerRef& player) {
  char body[4];
  // Going through unsigned keeps the bit pattern of a negative number: -1 becomes FF FF FF FF and
  // is read back as -1.
  const auto bits = static_cast<std::uint32_t>(player.actorNumber);
  for (int i = 0; i < 4; ++i) body[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  p.pack_ext(sizeof body, kExtPlayer);
  p.pack_ext_body(body, sizeof body);
}
template <typename E>
requires std::is_enum_v<E>
void Write(Packer& p, E v) {
  // ErrorCode travels as a 32-bit integer, other enums as a byte. Read makes the same split, so
  // the two have to change together.
  if constexpr (std::is_same_v<E, ErrorCode>) {
    p.pack_int32(static_cast<std::int32_t>(v));
  } else {
    p.pack_uint8(static_cast<std::uint8_t>(v));
  }
}
template <typename T>
void Write(Packer& p, const std::vector<T>& values);
void Write(Packer& p, const PropertyValue& v) {
  // No index of the alternative is written; the reader tells it from the msgpack type alone.
  // Alternatives therefore need distinct wire forms, which is also why a float must not be packed
  // as an integer.
  std::visit([&p](const auto& alternative) { Write(p, alternative); }, v);
}
void Write(Packer& p, const RpcValue& v) {
  std::visit([&p](const auto& alternative) { Write(p, alternative); }, v);
}
void Write(Packer& p, const PropertyTable& table) {
  p.pack_map(static_cast<std::uint32_t>(table.size()));
  for (const auto& [key, value] : table) {
    Write(p, key);
    Write(p, value);
  }
}
template <Record R>
void Write(Packer& p, const R& record) {
  // The cast is there because Tie takes a non-const record; the fields are passed on as const and
  // are not changed.
  const auto fields = Tie(const_cast<R&>(record));
  p.pack_array(static_cast<std::uint32_t>(std::tuple_size_v<decltype(fields)>));
  std::apply([&p](const auto&... field) { (Write(p, field), ...); }, fields);
}
template <typename T>
void Write(Packer& p, const std::vector<T>& values) {
  p.pack_array(static_cast<std::uint32_t>(values.size()));
  for (const auto& value : values) Write(p, value);
}

// ---- reading ----
//
// msgpack-cxx's parser reports each value to a visitor; ours writes them into
// a flat list of tokens in document order (containers before their items),
// reused from message to message, and the readers below walk that list in
// step with the record being filled. This skips building msgpack's object
// tree and allocates nothing once warm except the decoded strings and lists.

[[noreturn]] void Fail(const std::string& what) { throw DecodeError(what); }

// `value` as loaded from bytes in `Order`, in the host's order.
template <std::endian Order, typename T>
T ToNative(T value) {
  // A single byte has no order, and bytes already in host order need no work, so on a
  // little-endian host reading a little-endian value is a plain load.
  if constexpr (sizeof(T) == 1 || Order == std::endian::native) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return __builtin_bswap16(value);
  } else if constexpr (sizeof(T) == 4) {
    return __builtin_bswap32(value);
  } else {
    return __builtin_bswap64(value);
  }
}

// Counts open arrays and maps, the message's own array being the first: the eighth level is
// accepted, the ninth throws.
constexpr std::size_t kMaxDepth = 8;

enum class TokenType : std::uint8_t { Nil, Boolean, Positive, Negative, Float32, Float64, Str, Bin, Ext, Array, Map };

// One msgpack value, or the header of a container whose items follow as further tokens. `data`
// points into the input bytes and owns nothing, so tokens are usable only as long as those bytes.
struct Token {
  TokenType type = TokenType::Nil;
  std::int8_t extType = 0;
  std::uint32_t size = 0;  // string, binary and extension length; container item count
  const char* data = nullptr;
  // `type` tells which member is set. Both float types use `real`; widening a float to double is
  // exact, so AsFloat32 gets the sent value back.
  union {
    bool boolean;
    std::uint64_t positive;
    std::int64_t negative;
    double real;
  };
  Token() : positive(0) {}
};

// Receives the parser's callbacks and appends a token for each value. Returning false stops the
// parse, which Parser then reports as malformed; Open throws instead, to give its own reason.
class TokenVisitor : public msgpack::null_visitor {
 public:
  // Starts a new message held in `bytes`.
  void Start(std::span<const std::uint8_t> bytes) {
    tokens_.clear();
    begin_ = reinterpret_cast<const char*>(bytes.data());
    size_ = bytes.size();
    consumed_ = 0;
    // A message that failed inside a container leaves the depth above zero, so it has to be reset
    // here.
    depth_ = 0;
  }
  void init() {}
  const std::vector<Token>& Tokens() const { return tokens_; }

  bool visit_nil() {
    Add(TokenType::Nil);
    return true;
  }
  bool visit_boolean(bool v) {
    Add(TokenType::Boolean).boolean = v;
    return true;
  }
  bool visit_positive_integer(std::uint64_t v) {
    Add(TokenType::Positive).positive = v;
    return true;
  }
  bool visit_negative_integer(std::int64_t v) {
    Add(TokenType::Negative).negative = v;
    return true;
  }
  bool visit_float32(float v) {
    Add(TokenType::Float32).real = v;
    return true;
  }
  bool visit_float64(double v) {
    Add(TokenType::Float64).real = v;
    return true;
  }
  bool visit_str(const char* v, std::uint32_t size) {
    Span(TokenType::Str, v, size);
    return true;
  }
  bool visit_bin(const char* v, std::uint32_t size) {
    Span(TokenType::Bin, v, size);
    return true;
  }
  // `v` starts with the extension's type byte.
  bool visit_ext(const char* v, std::uint32_t size) {
    // `size` includes the type byte, so a 12-byte vector arrives as 13 and is stored as 12.
    // Without this test an empty extension would wrap size - 1 around.
    if (size == 0) return false;
    Token& token = Span(TokenType::Ext, v + 1, size - 1);
    token.extType = static_cast<std::int8_t>(v[0]);
    return true;
  }
  bool start_array(std::uint32_t items) { return Open(TokenType::Array, items); }
  bool end_array() { return Close(); }
  bool start_map(std::uint32_t pairs) { return Open(TokenType::Map, pairs); }
  bool end_map() { return Close(); }

 private:
  // Every value takes at least one byte; `consumed_` counts the bytes known
  // to be read so far (exact after a string, binary or extension body).
  Token& Add(TokenType type) {
    // A number longer than one byte is undercounted until the next string, binary or extension
    // body sets the count right. The count therefore never exceeds what was read: the subtraction
    // in Open cannot wrap, and a valid container is not refused.
    ++consumed_;
    Token& token = tokens_.emplace_back();
    token.type = type;
    return token;
  }
  Token& Span(TokenType type, const char* v, std::uint32_t size) {
    Token& token = tokens_.emplace_back();
    token.type = type;
    token.data = v;
    token.size = size;
    consumed_ = static_cast<std::size_t>(v + size - begin_);
    return token;
  }
  // Every item takes at least one byte (a map entry two), so a count beyond
  // what is left is hostile, as is nesting deeper than any message.
  bool Open(TokenType type, std::uint32_t items) {
    Add(type).size = items;
    // Widened before doubling, since 2^31 pairs times two would be 0 in 32 bits.
    const std::size_t needed = type == TokenType::Map ? 2 * std::size_t{items} : items;
    // The readers size their lists from this count, so a false one has to be stopped here. For
    // example, a five-byte message whose header claims a million items has at most four bytes left
    // and is refused before any list grows.
    if (needed > size_ - consumed_) throw DecodeError("container larger than the message");
    if (++depth_ > kMaxDepth) throw DecodeError("message nested too deep");
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  std::vector<Token> tokens_;
  const char* begin_ = nullptr;
  std::size_t size_ = 0;
  std::size_t consumed_ = 0;
  std::size_t depth_ = 0;
};

// msgpack::parse builds a new parser (and allocates its stack) for every call;
// one parser per thread is kept instead and reset for each message.
class Parser {
 public:
  // Tokens of exactly one msgpack value filling `bytes`.
  const std::vector<Token>& Parse(std::span<const std::uint8_t> bytes) {
    visitor_.Start(bytes);
    // Drops whatever an earlier message that stopped halfway left on the parser's stack.
    helper_.init();
    std::size_t offset = 0;
    msgpack::parse_return result = msgpack::PARSE_CONTINUE;
    // Empty input skips the parser and keeps PARSE_CONTINUE, so it is reported as ending early.
    if (!bytes.empty()) {
      try {
        result = helper_.execute(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset);
      } catch (const DecodeError&) {
        // The visitor's own errors pass unchanged; other standard exceptions are turned into
        // DecodeError below, so callers have one type to catch.
        throw;
      } catch (const std::exception& error) {
        throw DecodeError(std::string("malformed msgpack: ") + error.what());
      }
    }
    if (result == msgpack::PARSE_CONTINUE) Fail("message ends early");
    if (result != msgpack::PARSE_SUCCESS) Fail("malformed msgpack");
    // `offset` is where the first value ended, so a second value behind it is an error and not
    // silently ignored.
    if (offset != bytes.size()) Fail("trailing bytes after the message");
    // The list belongs to the visitor, and the next Parse on this object overwrites it.
    return visitor_.Tokens();
  }

 private:
  TokenVisitor visitor_;
  msgpack::detail::parse_helper<TokenVisitor> helper_{visitor_};
};

// Hands out the tokens in document order. A container's items directly follow its header, so a
// reader that takes exactly the announced items leaves the cursor at the next field. The token
// list must not change while a cursor is in use.
class Cursor {
 public:
  explicit Cursor(const std::vector<Token>& tokens) : it_(tokens.data()), end_(tokens.data() + tokens.size()) {}
  [[gnu::always_inline]] const Token& Next() {
    if (it_ == end_) Fail("message ends early");
    return *it_++;
  }

 private:
  const Token* it_;
  const Token* end_;
};

[[gnu::always_inline]] inline std::int64_t AsInteger(const Token& t) {
  if (t.type == TokenType::Positive) {
    // Unsigned values from 2^63 up have no int64 form and would turn negative in the cast.
    if (t.positive > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) Fail("integer too large");
    return static_cast<std::int64_t>(t.positive);
  }
  if (t.type == TokenType::Negative) return t.negative;
  Fail("expected an integer");
}

[[gnu::always_inline]] inline int AsInt(const Token& t) {
  const auto value = AsInteger(t);
  // Checked before narrowing, so 3000000000 is an error and does not wrap to a negative int.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) Fail("int out of range");
  return static_cast<int>(value);
}

float AsFloat32(const Token& t) {
  // There is no conversion from other number types: an integer 1 or a 64-bit 1.0 is refused where
  // a 32-bit float is due.
  if (t.type != TokenType::Float32) Fail("expected a 32-bit float");
  const auto value = static_cast<float>(t.real);
  if (!std::isfinite(value)) Fail("non-finite float");
  return value;
}

std::uint32_t LittleEndian32(const char* in) {
  std::uint32_t bits;
  // The bytes may lie at any address within the input, so they are copied instead of read through
  // a cast pointer, which could be misaligned.
  std::memcpy(&bits, in, sizeof bits);
  return ToNative<std::endian::little>(bits);
}

float FloatFromLittleEndian(const char* in) {
  const float value = std::bit_cast<float>(LittleEndian32(in));
  if (!std::isfinite(value)) Fail("non-finite float");
  return value;
}

const Token& ExpectExt(const Token& t, std::int8_t type, std::uint32_t size) {
  // The exact size matters as much as the type: the callers read at fixed offsets up to it without
  // checking again.
  if (t.type != TokenType::Ext || t.extType != type || t.size != size) Fail("malformed extension value");
  return t;
}

glm::vec3 AsVector3(const Token& t) {
  ExpectExt(t, kExtVector3, 12);
  return {FloatFromLittleEndian(t.data), FloatFromLittleEndian(t.data + 4), FloatFromLittleEndian(t.data + 8)};
}

glm::quat AsQuaternion(const Token& t) {
  ExpectExt(t, kExtQuaternion, 16);
  return glm::quat(FloatFromLittleEndian(t.data + 12), FloatFromLittleEndian(t.data), FloatFromLittleEndian(t.data + 4),
                   FloatFromLittleEndian(t.data + 8));
}

PlayerRef AsPlayer(const Token& t) {
  ExpectExt(t, kExtPlayer, 4);
  return PlayerRef{static_cast<int>(LittleEndian32(t.data))};
}

// The items of an int array whose header token was already read.
void ReadIntItems(Cursor& c, const Token& array, std::vector<int>& values) {
  // The parser has already checked the count against the message length, so this cannot ask for
  // more items than the input has bytes.
  values.resize(array.size);
  for (auto& value : values) value = AsInt(c.Next());
}

// Method names and the like repeat from message to message; a text read over
// the same text is left as it is.
void AssignText(std::string& text, const Token& t) {
  if (text.size() == t.size && std::memcmp(text.data(), t.data, t.size) == 0) return;
  text.assign(t.data, t.size);
}

// The variant's T, made the held alternative if it is not; one already held
// keeps its buffer for the value read over it.
template <typename T, typename Variant>
T& Hold(Variant& v) {
  if (T* held = std::get_if<T>(&v)) return *held;
  return v.template emplace<T>();
}

void Read(Cursor& c, int& v) { v = AsInt(c.Next()); }
void Read(Cursor& c, std::uint8_t& v) {
  const auto value = AsInteger(c.Next());
  // Any integer width is accepted on the wire as long as the value fits, while 256 or -1 fails.
  if (value < 0 || value > 255) Fail("byte out of range");
  v = static_cast<std::uint8_t>(value);
}
void Read(Cursor& c, double& v) {
  const Token& t = c.Next();
  if (t.type != TokenType::Float64) Fail("expected a 64-bit float");
  if (!std::isfinite(t.real)) Fail("non-finite float");
  v = t.real;
}
void Read(Cursor& c, bool& v) {
  const Token& t = c.Next();
  if (t.type != TokenType::Boolean) Fail("expected a boolean");
  v = t.boolean;
}
void Read(Cursor& c, std::string& v) {
  const Token& t = c.Next();
  if (t.type != TokenType::Str) Fail("expected a string");
  AssignText(v, t);
}
void Read(Cursor& c, Bytes& v) {
  const Token& t = c.Next();
  if (t.type != TokenType::Bin) Fail("expected binary data");
  // Copies the bytes, so the decoded message does not depend on the input buffer afterwards.
  v.assign(reinterpret_cast<const std::uint8_t*>(t.data), reinterpret_cast<const std::uint8_t*>(t.data) + t.size);
}
void Read(Cursor& c, std::optional<bool>& v) {
  const Token& t = c.Next();
  if (t.type == TokenType::Nil) {
    v.reset();
  } else if (t.type == TokenType::Boolean) {
    v = t.boolean;
  } else {
    Fail("expected a boolean or nil");
  }
}
void Read(Cursor& c, glm::vec3& v) { v = AsVector3(c.Next()); }
void Read(Cursor& c, glm::quat& q) { q = AsQuaternion(c.Next()); }
template <typename E>
requires std::is_enum_v<E>
void Read(Cursor& c, E& v) {
  if constexpr (std::is_same_v<E, ErrorCode>) {
    v = static_cast<ErrorCode>(AsInt(c.Next()));
    if (!IsKnown(v)) Fail("unknown error code");
  } else {
    std::uint8_t raw = 0;
    Read(c, raw);
    if (raw > MaxEnum<E>()) Fail("enumeration out of range");
    v = static_cast<E>(raw);
  }
}
template <typename T>
void Read(Cursor& c, std::vector<T>& values);
template <Record R>
void Read(Cursor& c, R& record);

// The token type picks the alternative, mirroring Write. An array is taken as a list of ints, so
// an item of another type fails in AsInt, and an empty array gives an empty list. Nil, 64-bit
// floats, binary data and extensions are refused.
void Read(Cursor& c, PropertyValue& v) {
  const Token& t = c.Next();
  switch (t.type) {
    case TokenType::Positive:
    case TokenType::Negative: v = static_cast<std::int32_t>(AsInt(t)); return;
    case TokenType::Float32: v = AsFloat32(t); return;
    case TokenType::Boolean: v = t.boolean; return;
    case TokenType::Str: AssignText(Hold<std::string>(v), t); return;
    case TokenType::Array: ReadIntItems(c, t, Hold<std::vector<int>>(v)); return;
    default: Fail("unsupported property value type");
  }
}
void Read(Cursor& c, RpcValue& v) {
  const Token& t = c.Next();
  switch (t.type) {
    case TokenType::Positive:
    case TokenType::Negative: v = AsInt(t); return;
    case TokenType::Float32: v = AsFloat32(t); return;
    case TokenType::Boolean: v = t.boolean; return;
    case TokenType::Str: AssignText(Hold<std::string>(v), t); return;
    case TokenType::Array: ReadIntItems(c, t, Hold<std::vector<int>>(v)); return;
    case TokenType::Ext:
      // The type code picks the conversion, and each conversion then checks the body length for
      // itself.
      switch (t.extType) {
        case kExtVector3: v = AsVector3(t); return;
        case kExtQuaternion: v = AsQuaternion(t); return;
        case kExtPlayer: v = AsPlayer(t); return;
        default: Fail("unknown extension type");
      }
    default: Fail("unsupported argument type");
  }
}
void Read(Cursor& c, PropertyTable& table) {
  const Token& map = c.Next();
  if (map.type != TokenType::Map) Fail("property table is not a map");
  // Unlike a list, a table is not read over: entries left from an earlier message would stay in it
  // or be mistaken for duplicates.
  table.clear();
  for (std::uint32_t i = 0; i < map.size; ++i) {
    std::string key;
    Read(c, key);
    PropertyValue value;
    Read(c, value);
    // emplace leaves an existing entry alone and says so, which makes a repeated key an error
    // instead of letting one of the values win.
    if (!table.emplace(std::move(key), std::move(value)).second) Fail("duplicate property key");
  }
}
template <typename Tuple>
void ReadFields(Cursor& c, Tuple&& fields) {
  // The comma fold runs left to right, so the fields take their tokens in Tie order.
  std::apply([&](auto&... field) { (Read(c, field), ...); }, fields);
}
template <Record R>
void Read(Cursor& c, R& record) {
  auto fields = Tie(record);
  const Token& array = c.Next();
  // The count has to match exactly; a record with one field more or less is refused before any of
  // its fields is read.
  if (array.type != TokenType::Array || array.size != std::tuple_size_v<decltype(fields)>) {
    Fail("record is not an array of the right size");
  }
  ReadFields(c, fields);
}
template <typename T>
void Read(Cursor& c, std::vector<T>& values) {
  const Token& array = c.Next();
  if (array.type != TokenType::Array) Fail("list is not an array");
  // Items already there are read over (every reader assigns all it reads), keeping their buffers.
  values.resize(array.size);
  for (auto& value : values) Read(c, value);
}

template <typename Kind>
void DecodeAs(Cursor& c, std::uint32_t fieldCount, Message& out) {
  // A message of the kind already held is read over it: every field is
  // assigned, and its strings and lists keep their capacity.
  auto fields = Tie(Hold<Kind>(out));
  // The count covers the whole array, type code included: a message with a single field, such as
  // PlayerLeft, has to arrive as an array of 2.
  if (fieldCount != 1 + std::tuple_size_v<decltype(fields)>) Fail("message has the wrong number of fields");
  ReadFields(c, fields);
}

using Decoder = void (*)(Cursor&, std::uint32_t, Message&);

// The decoder of each type code; null for a code no kind has.
template <typename... Kinds>
constexpr std::array<Decoder, 256> DecodersByTypeCode(std::type_identity<std::variant<Kinds...>>) {
  // With 256 entries a byte can index the table without a range check. Type codes have to be
  // unique, since a later kind with the same code would replace the earlier one's decoder.
  std::array<Decoder, 256> decoders{};
  ((decoders[Kinds::kTypeCode] = &DecodeAs<Kinds>), ...);
  return decoders;
}

constexpr std::array<Decoder, 256> kDecoders = DecodersByTypeCode(std::type_identity<Message>{});

}  // namespace

void Encode(const Message& message, Bytes& out) {
  thread_local ByteSink sink;
  // Cleared at the start, so bytes left by an earlier call that threw are dropped too.
  sink.Clear();
  Packer packer(sink);
  std::visit(
      [&](const auto& body) {
        using Body = std::decay_t<decltype(body)>;
        const auto fields = Tie(const_cast<Body&>(body));
        packer.pack_array(static_cast<std::uint32_t>(1 + std::tuple_size_v<decltype(fields)>));
        // Codes below 128 take a single byte, the one form PeekTypeCode recognises.
        packer.pack_uint8(Body::kTypeCode);
        std::apply([&](const auto&... field) { (Write(packer, field), ...); }, fields);
      },
      message);
  out.assign(sink.begin(), sink.end());
}

Bytes Encode(const Message& message) {
  Bytes out;
  Encode(message, out);
  return out;
}

void Decode(std::span<const std::uint8_t> bytes, Message& out) {
  // One parser and token list per thread, reused so decoding allocates nothing once warm.
  thread_local Parser parser;
  // The cursor points into the parser's tokens and those into `bytes`, so both have to stay as
  // they are until the decoder returns.
  Cursor c(parser.Parse(bytes));
  const Token& array = c.Next();
  if (array.type != TokenType::Array) Fail("message is not an array");
  if (array.size == 0) Fail("empty message");
  std::uint8_t code = 0;
  // Read as a byte, so a code of 300 fails here and cannot index past the table.
  Read(c, code);
  const Decoder decoder = kDecoders[code];
  if (decoder == nullptr) Fail("unknown message type " + std::to_string(code));
  decoder(c, array.size, out);
}

// Looks at the first two bytes alone, so an answer promises neither that the code has a kind nor
// that Decode will succeed. For example, 92 05 gives 5, while 90, an empty array, gives nothing.
// The type code counts as an item, so a message with more than 14 fields has a longer header and
// gives nothing either.
std::optional<std::uint8_t> PeekTypeCode(std::span<const std::uint8_t> bytes) {
  // A message is an array (fixarray up to 15 fields) whose first item is the
  // type code, a positive fixint below 128.
  if (bytes.size() < 2 || (bytes[0] & 0xF0) != 0x90 || (bytes[0] & 0x0F) == 0 || bytes[1] > 0x7F) return std::nullopt;
  return bytes[1];
}

// Starts from a fresh message, so unlike the two-argument form it has no earlier strings or lists
// to reuse.
Message Decode(std::span<const std::uint8_t> bytes) {
  Message message;
  Decode(bytes, message);
  return message;
}

}  // namespace tavro::protocol
