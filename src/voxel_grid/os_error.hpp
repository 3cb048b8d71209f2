#pragma once
// How an operating-system error reaches the player: the system's own message, then the
// error number, as "{message} (os error {n})". Shared by every layer that touches files or sockets.

#include <string>

namespace thornmere {

// Safe to call from any thread.
std::string os_error_text(int error_number);

}  // namespace thornmere
