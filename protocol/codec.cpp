#include "protocol/codec.h"

#include <msgpack.hpp>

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
    return std::tie(m.name, m.properties, m.playerCount, m.maxPlayers, m.isOpen, m.isVisible, m.removedFromList);
}
auto Tie(PlayerInfo& m) { return std::tie(m.actorNumber, m.nickName, m.userId, m.properties); }
auto Tie(FriendInfo& m) { return std::tie(m.userId, m.isOnline, m.isInRoom, m.roomName); }
auto Tie(Hello& m) { return std::tie(m.ticket, m.nickName, m.userId, m.appVersion); }
auto Tie(JoinLobby&) { return std::tuple<>(); }
auto Tie(CreateRoom& m) {
    return std::tie(m.name, m.maxPlayers, m.isOpen, m.isVisible, m.properties, m.lobbyProperties,
                    m.playerProperties);
}
auto Tie(JoinRoom& m) { return std::tie(m.name, m.playerProperties); }
auto Tie(LeaveRoom&) { return std::tuple<>(); }
auto Tie(SetRoomFlags& m) { return std::tie(m.isOpen, m.isVisible); }
auto Tie(SetMaster& m) { return std::tie(m.actorNumber); }
auto Tie(FindFriends& m) { return std::tie(m.userIds); }
auto Tie(Ping& m) { return std::tie(m.clientTime); }
auto Tie(RoomPropertyChange& m) { return std::tie(m.sender, m.key, m.value); }
auto Tie(PlayerPropertyChange& m) { return std::tie(m.sender, m.actorNumber, m.key, m.value); }
auto Tie(RpcCall& m) {
    return std::tie(m.sender, m.serverTime, m.target, m.targetActor, m.viewId, m.method, m.args);
}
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
    return std::tie(m.created, m.name, m.maxPlayers, m.isOpen, m.isVisible, m.properties, m.lobbyProperties,
                    m.localActor, m.masterActor, m.players);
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

template <typename T>
concept Record = requires(T& t) { Tie(t); };

// Extension type codes of the argument types msgpack has no native form for.
constexpr std::int8_t kExtVector3 = 1;
constexpr std::int8_t kExtQuaternion = 2;
constexpr std::int8_t kExtPlayer = 3;

constexpr std::size_t kMaxDepth = 8;

template <typename E>
constexpr std::underlying_type_t<E> MaxEnum();
template <>
constexpr std::uint8_t MaxEnum<RpcTarget>() { return static_cast<std::uint8_t>(RpcTarget::AllBuffered); }
template <>
constexpr std::uint8_t MaxEnum<Operation>() { return static_cast<std::uint8_t>(Operation::JoinRoom); }
template <>
constexpr std::uint8_t MaxEnum<CloseReason>() { return static_cast<std::uint8_t>(CloseReason::ServerShutdown); }

bool IsKnown(ErrorCode code) {
    switch (code) {
        case ErrorCode::Ok:
        case ErrorCode::InvalidOperation:
        case ErrorCode::GameDoesNotExist:
        case ErrorCode::GameClosed:
        case ErrorCode::GameFull:
        case ErrorCode::GameIdAlreadyExists:
            return true;
    }
    return false;
}

// ---- writing ----

struct ByteSink {
    Bytes& out;
    void write(const char* data, std::size_t size) {
        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(data),
                   reinterpret_cast<const std::uint8_t*>(data) + size);
    }
};

// msgpack-cxx packs integral floating-point values as integers, which would turn
// a float argument of 1.0 into an int; floats are therefore written raw.
class Packer : public msgpack::packer<ByteSink> {
public:
    explicit Packer(ByteSink& sink) : msgpack::packer<ByteSink>(sink), out_(sink.out) {}

    void RawFloat32(float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        out_.push_back(0xCA);
        for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    void RawFloat64(double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        out_.push_back(0xCB);
        for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(bits >> shift));
    }

private:
    Bytes& out_;
};

void PutFloatsLittleEndian(char* out, std::initializer_list<float> values) {
    for (float value : values) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) *out++ = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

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
    PutFloatsLittleEndian(body, {q.x, q.y, q.z, q.w});
    p.pack_ext(sizeof body, kExtQuaternion);
    p.pack_ext_body(body, sizeof body);
}
void Write(Packer& p, const PlayerRef& player) {
    char body[4];
    const auto bits = static_cast<std::uint32_t>(player.actorNumber);
    for (int i = 0; i < 4; ++i) body[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    p.pack_ext(sizeof body, kExtPlayer);
    p.pack_ext_body(body, sizeof body);
}
template <typename E>
    requires std::is_enum_v<E>
void Write(Packer& p, E v) {
    if constexpr (std::is_same_v<E, ErrorCode>) {
        p.pack_int32(static_cast<std::int32_t>(v));
    } else {
        p.pack_uint8(static_cast<std::uint8_t>(v));
    }
}
template <typename T>
void Write(Packer& p, const std::vector<T>& values);
void Write(Packer& p, const PropertyValue& v) {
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

[[noreturn]] void Fail(const std::string& what) { throw DecodeError(what); }

const msgpack::object_array& AsArray(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::ARRAY) Fail(std::string(what) + " is not an array");
    return o.via.array;
}

std::int64_t AsInteger(const msgpack::object& o) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) Fail("integer too large");
        return static_cast<std::int64_t>(o.via.u64);
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) return o.via.i64;
    Fail("expected an integer");
}

float FloatFromLittleEndian(const char* in) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[i])) << (8 * i);
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value)) Fail("non-finite float");
    return value;
}

const msgpack::object_ext& AsExt(const msgpack::object& o, std::int8_t type, std::uint32_t size) {
    if (o.type != msgpack::type::EXT || o.via.ext.type() != type || o.via.ext.size != size) {
        Fail("malformed extension value");
    }
    return o.via.ext;
}

void Read(const msgpack::object& o, int& v) {
    const auto value = AsInteger(o);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) Fail("int out of range");
    v = static_cast<int>(value);
}
void Read(const msgpack::object& o, std::uint8_t& v) {
    const auto value = AsInteger(o);
    if (value < 0 || value > 255) Fail("byte out of range");
    v = static_cast<std::uint8_t>(value);
}
void Read(const msgpack::object& o, double& v) {
    if (o.type != msgpack::type::FLOAT64) Fail("expected a 64-bit float");
    v = o.via.f64;
    if (!std::isfinite(v)) Fail("non-finite float");
}
void Read(const msgpack::object& o, float& v) {
    if (o.type != msgpack::type::FLOAT32) Fail("expected a 32-bit float");
    v = static_cast<float>(o.via.f64);
    if (!std::isfinite(v)) Fail("non-finite float");
}
void Read(const msgpack::object& o, bool& v) {
    if (o.type != msgpack::type::BOOLEAN) Fail("expected a boolean");
    v = o.via.boolean;
}
void Read(const msgpack::object& o, std::string& v) {
    if (o.type != msgpack::type::STR) Fail("expected a string");
    v.assign(o.via.str.ptr, o.via.str.size);
}
void Read(const msgpack::object& o, Bytes& v) {
    if (o.type != msgpack::type::BIN) Fail("expected binary data");
    v.assign(reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr),
             reinterpret_cast<const std::uint8_t*>(o.via.bin.ptr) + o.via.bin.size);
}
void Read(const msgpack::object& o, std::optional<bool>& v) {
    if (o.type == msgpack::type::NIL) {
        v.reset();
    } else {
        bool flag = false;
        Read(o, flag);
        v = flag;
    }
}
void Read(const msgpack::object& o, glm::vec3& v) {
    const auto& ext = AsExt(o, kExtVector3, 12);
    v = {FloatFromLittleEndian(ext.data()), FloatFromLittleEndian(ext.data() + 4),
         FloatFromLittleEndian(ext.data() + 8)};
}
void Read(const msgpack::object& o, glm::quat& q) {
    const auto& ext = AsExt(o, kExtQuaternion, 16);
    q = glm::quat(FloatFromLittleEndian(ext.data() + 12), FloatFromLittleEndian(ext.data()),
                  FloatFromLittleEndian(ext.data() + 4), FloatFromLittleEndian(ext.data() + 8));
}
void Read(const msgpack::object& o, PlayerRef& player) {
    const auto& ext = AsExt(o, kExtPlayer, 4);
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(ext.data()[i])) << (8 * i);
    player.actorNumber = static_cast<int>(bits);
}
template <typename E>
    requires std::is_enum_v<E>
void Read(const msgpack::object& o, E& v) {
    if constexpr (std::is_same_v<E, ErrorCode>) {
        int code = 0;
        Read(o, code);
        v = static_cast<ErrorCode>(code);
        if (!IsKnown(v)) Fail("unknown error code");
    } else {
        std::uint8_t raw = 0;
        Read(o, raw);
        if (raw > MaxEnum<E>()) Fail("enumeration out of range");
        v = static_cast<E>(raw);
    }
}
template <typename T>
void Read(const msgpack::object& o, std::vector<T>& values);
template <Record R>
void Read(const msgpack::object& o, R& record);

void Read(const msgpack::object& o, PropertyValue& v) {
    switch (o.type) {
        case msgpack::type::POSITIVE_INTEGER:
        case msgpack::type::NEGATIVE_INTEGER: {
            int value = 0;
            Read(o, value);
            v = static_cast<std::int32_t>(value);
            return;
        }
        case msgpack::type::FLOAT32: {
            float value = 0;
            Read(o, value);
            v = value;
            return;
        }
        case msgpack::type::BOOLEAN: v = o.via.boolean; return;
        case msgpack::type::STR: v = std::string(o.via.str.ptr, o.via.str.size); return;
        case msgpack::type::ARRAY: {
            std::vector<int> values;
            Read(o, values);
            v = std::move(values);
            return;
        }
        default: Fail("unsupported property value type");
    }
}
void Read(const msgpack::object& o, RpcValue& v) {
    switch (o.type) {
        case msgpack::type::POSITIVE_INTEGER:
        case msgpack::type::NEGATIVE_INTEGER: {
            int value = 0;
            Read(o, value);
            v = value;
            return;
        }
        case msgpack::type::FLOAT32: {
            float value = 0;
            Read(o, value);
            v = value;
            return;
        }
        case msgpack::type::BOOLEAN: v = o.via.boolean; return;
        case msgpack::type::STR: v = std::string(o.via.str.ptr, o.via.str.size); return;
        case msgpack::type::ARRAY: {
            std::vector<int> values;
            Read(o, values);
            v = std::move(values);
            return;
        }
        case msgpack::type::EXT:
            switch (o.via.ext.type()) {
                case kExtVector3: Read(o, v.emplace<glm::vec3>()); return;
                case kExtQuaternion: Read(o, v.emplace<glm::quat>()); return;
                case kExtPlayer: Read(o, v.emplace<PlayerRef>()); return;
                default: Fail("unknown extension type");
            }
        default: Fail("unsupported argument type");
    }
}
void Read(const msgpack::object& o, PropertyTable& table) {
    if (o.type != msgpack::type::MAP) Fail("property table is not a map");
    table.clear();
    for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
        std::string key;
        Read(o.via.map.ptr[i].key, key);
        PropertyValue value;
        Read(o.via.map.ptr[i].val, value);
        if (!table.emplace(std::move(key), std::move(value)).second) Fail("duplicate property key");
    }
}
template <typename Tuple>
void ReadFields(const msgpack::object* items, Tuple&& fields) {
    std::size_t i = 0;
    std::apply([&](auto&... field) { (Read(items[i++], field), ...); }, fields);
}
template <Record R>
void Read(const msgpack::object& o, R& record) {
    auto fields = Tie(record);
    const auto& array = AsArray(o, "record");
    if (array.size != std::tuple_size_v<decltype(fields)>) Fail("record has the wrong number of fields");
    ReadFields(array.ptr, fields);
}
template <typename T>
void Read(const msgpack::object& o, std::vector<T>& values) {
    const auto& array = AsArray(o, "list");
    values.clear();
    values.reserve(array.size);
    for (std::uint32_t i = 0; i < array.size; ++i) Read(array.ptr[i], values.emplace_back());
}

template <std::size_t I>
Message DecodeAlternative(const msgpack::object_array& array) {
    std::variant_alternative_t<I, Message> message;
    auto fields = Tie(message);
    if (array.size != 1 + std::tuple_size_v<decltype(fields)>) Fail("message has the wrong number of fields");
    ReadFields(array.ptr + 1, fields);
    return message;
}

template <std::size_t... I>
Message DecodeByIndex(std::size_t index, const msgpack::object_array& array, std::index_sequence<I...>) {
    using Decoder = Message (*)(const msgpack::object_array&);
    static constexpr Decoder decoders[] = {&DecodeAlternative<I>...};
    return decoders[index](array);
}

bool ReferenceInPlace(msgpack::type::object_type, std::size_t, void*) { return true; }

}  // namespace

void Encode(const Message& message, Bytes& out) {
    out.clear();
    ByteSink sink{out};
    Packer packer(sink);
    std::visit(
        [&](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            const auto fields = Tie(const_cast<Body&>(body));
            packer.pack_array(static_cast<std::uint32_t>(1 + std::tuple_size_v<decltype(fields)>));
            packer.pack_uint8(static_cast<std::uint8_t>(message.index()));
            std::apply([&](const auto&... field) { (Write(packer, field), ...); }, fields);
        },
        message);
}

Bytes Encode(const Message& message) {
    Bytes out;
    Encode(message, out);
    return out;
}

Message Decode(std::span<const std::uint8_t> bytes) {
    // One zone per thread, reused so decoding allocates nothing once warm.
    thread_local msgpack::zone zone;
    struct ZoneReset {
        ~ZoneReset() { zone.clear(); }
    } reset;

    const std::size_t size = bytes.size();
    // No container can hold more elements than there are bytes, which bounds
    // what a hostile length prefix can make the parser allocate.
    const msgpack::unpack_limit limit(size, size, size, size, size, kMaxDepth);
    msgpack::object root;
    std::size_t offset = 0;
    bool referenced = false;
    try {
        root = msgpack::unpack(zone, reinterpret_cast<const char*>(bytes.data()), size, offset, referenced,
                               &ReferenceInPlace, nullptr, limit);
    } catch (const DecodeError&) {
        throw;
    } catch (const std::exception& error) {
        throw DecodeError(std::string("malformed msgpack: ") + error.what());
    }
    if (offset != size) Fail("trailing bytes after the message");
    const auto& array = AsArray(root, "message");
    if (array.size == 0) Fail("empty message");
    std::uint8_t code = 0;
    Read(array.ptr[0], code);
    constexpr std::size_t kKinds = std::variant_size_v<Message>;
    if (code >= kKinds) Fail("unknown message type " + std::to_string(code));
    return DecodeByIndex(code, array, std::make_index_sequence<kKinds>{});
}

}  // namespace tavro::protocol
