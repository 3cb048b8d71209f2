#pragma once
// Numbers every command of the local player and, while connected to a host, posts it there.

#include <string>

#include "multiplayer/state.hpp"

namespace thornmere {

// Main thread only. Takes the next number whatever the status; sends only while Connected.
void send_net_command(SharedMultiplayer& mp, const std::string& action);

}  // namespace thornmere
