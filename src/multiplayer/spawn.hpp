#pragma once
// Starting the layer's detached threads (host server, heartbeat, command senders); a thread
// that cannot be started ends the program, as everywhere in the game.

#include <functional>

namespace thornmere {

void spawn_detached(std::function<void()> body);

}  // namespace thornmere
