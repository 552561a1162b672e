/*
 * Formats call arguments as text: the list form calls the single-value form for each element, and
 * that one picks the format by the type the variant holds.
 */
#include "protocol/rpc_value.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tavro::protocol {

std::string ToString(const RpcValue& value) {
  struct Printer {
    std::string operator()(int v) const { return std::to_string(v); }
    std::string operator()(float v) const { return fmt::format("{}", v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    // The quotes tell the string "1" from the int 1 in the output.
    std::string operator()(const std::string& v) const { return fmt::format("\"{}\"", v); }
    std::string operator()(const std::vector<int>& v) const { return fmt::format("[{}]", fmt::join(v, ", ")); }
    std::string operator()(const glm::vec3& v) const { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }
    // Prints w last, although glm's quaternion constructor takes it first.
    std::string operator()(const glm::quat& q) const { return fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w); }
    std::string operator()(const PlayerRef& p) const { return fmt::format("player {}", p.actorNumber); }
  };
  return std::visit(Printer{}, value);
}

std::string ToString(const RpcArgs& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A separator precedes all but the first element, so empty arguments give "[]".
    if (i > 0) out += ", ";
    out += ToString(args[i]);
  }
  out += "]";
  return out;
}

}  // namespace tavro::protocol
