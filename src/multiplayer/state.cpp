#include "multiplayer/state.hpp"

namespace thornmere {

MultiplayerHandle new_multiplayer_handle() { return std::make_shared<SharedMultiplayer>(); }

}  // namespace thornmere
