#pragma once

#include <filesystem>
#include <string_view>

#include "protocol/session_ticket.h"

namespace tavro::backendsvc {

// The ticket signing key pair from a key file holding the base64url secret
// key; a missing file is created with a new key pair, readable by its owner only.
protocol::TicketKeyPair LoadOrCreateKeyFile(const std::filesystem::path& file);
// The key pair from the base64url secret key text (e.g. from the environment).
protocol::TicketKeyPair KeyPairFromSecretText(std::string_view text);

}  // namespace tavro::backendsvc
