#pragma once
// The host side of a session: its three kinds of request (heartbeat, command, anything else)
// and the reply texts. The HTTP transport that carries them is in host_connections.hpp.

#include <string>
#include <string_view>

#include "multiplayer/host_connections.hpp"
#include "multiplayer/state.hpp"

namespace thornmere {

// The name a heartbeat URL announces: the text after the first "player=" up to the next
// "player=" and cut at its first "&"; "Guest" without any "player=". Not percent-decoded.
std::string heartbeat_player_name(std::string_view url);

// The reply text to one request, routed by the leading bytes of its URL (the target as
// received). `body` is the raw request body (commands only). Takes the lock as needed.
std::string answer_host_request(SharedMultiplayer& mp, std::string_view url, std::string_view body,
                                MpClock::time_point now);

}  // namespace thornmere
