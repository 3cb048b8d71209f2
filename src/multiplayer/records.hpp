#pragma once
// The compact JSON forms of the session snapshot and of a posted command, and their readers
// (the save file's strict reader: object or array form, unknown keys skipped).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "multiplayer/state.hpp"

namespace thornmere {

// No blank anywhere; keys in field order.
std::string write_session_snapshot_json(const SessionSnapshot& snapshot);
std::string write_net_command_json(uint64_t msg_id, std::string_view sender, std::string_view action);

// A rejection is just an empty result: nobody shows why a network record was refused.
std::optional<SessionSnapshot> read_session_snapshot(std::string_view text);
std::optional<NetCommand> read_net_command(std::string_view text);

}  // namespace thornmere
