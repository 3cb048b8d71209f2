#pragma once
// Numbers every command of the local player and, while connected to a host, posts it there.

#include <cstdint>
#include <string>

#include "multiplayer/state.hpp"

namespace thornmere {

// Main thread only. Takes the next number whatever the status; sends only while Connected.
void send_net_command(SharedMultiplayer& mp, const std::string& action);

// The exact request a sender thread writes for `body` to `host` ("host:port").
std::string command_request_text(const std::string& host, const std::string& body);

// Body of one sender thread: resolve, connect, write the request, close. Every failure is
// dropped silently; no reply is read.
void post_command_thread(const std::string& host, const std::string& body);

}  // namespace thornmere
