// Placeholder bodies until the network layer lands; replaced file by file.
#include "multiplayer/command_post.hpp"
#include "multiplayer/session.hpp"
#include "multiplayer/sync.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

void publish_session_snapshot(SharedMultiplayer&, const GameState&) {}
void drain_network_log(SharedMultiplayer&, GameState&) {}
void send_net_command(SharedMultiplayer& mp, const std::string&) {
    MpLock lock(mp);
    if (lock.broken()) return;
    auto& s = lock.state();
    s.seen_msg_ids.insert(s.next_msg_id++);
}
void host_session(const MultiplayerHandle&, EffectSink&) {}
void join_session(const MultiplayerHandle&, EffectSink&) {}

}  // namespace thornmere
