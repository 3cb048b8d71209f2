#pragma once
// Starting the layer's detached threads (host server, heartbeat, command senders); a thread
// that cannot be started ends the program, as everywhere in the game.

#include <chrono>
#include <functional>

namespace thornmere {

void spawn_detached(std::function<void()> body);

// Waits up to `limit` until every thread started by spawn_detached has ended: its body has
// returned and released everything it held. True once none is left. For tests, so that no
// thread of one runs into the next; the game never waits for its threads.
bool wait_for_detached_threads(std::chrono::milliseconds limit);

}  // namespace thornmere
