/*
 * Passes values between the game and the network threads once per frame. publish_session_snapshot
 * prunes silent remote players and rewrites the shared snapshot from the game; drain_network_log
 * takes the queued network lines. Both return early when the record is marked broken.
 */
#include "multiplayer/sync.hpp"

#include <algorithm>

namespace thornmere {

void publish_session_snapshot(SharedMultiplayer& mp, const GameState& game) {
    publish_session_snapshot(mp, game, MpClock::now());
}

void publish_session_snapshot(SharedMultiplayer& mp, const GameState& game, MpClock::time_point now) {
    MpLock lock(mp);
    if (lock.broken()) return;
    MultiplayerState& s = lock.state();

    // An instant after `now` counts as age zero and stays.
    std::erase_if(s.players, [&](const auto& entry) { return now > entry.second && now - entry.second >= PLAYER_TIMEOUT; });

    // The local player comes first, and a remote name equal to one already listed is skipped.
    // Remote players follow in the map's name order.
    std::vector<std::string> names{s.player_name};
    for (const auto& [name, heard] : s.players)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);

    SessionSnapshot& snap = s.snapshot;
    snap.settlement_name = game.settlement_name;
    snap.day = game.day;
    snap.population = game.villagers.size();
    snap.wood = game.resources.wood;
    snap.stone = game.resources.stone;
    snap.food = game.resources.food;
    snap.gold = game.resources.gold;
    snap.connected_players = std::move(names);
}

void drain_network_log(SharedMultiplayer& mp, GameState& game) {
    std::vector<std::string> lines;
    {
        MpLock lock(mp);
        if (lock.broken()) return;
        // Swapping under the lock and logging after it keeps the lock short, and it leaves the
        // record with an empty queue.
        lines.swap(lock.state().log_lines);
    }
    for (std::string& line : lines) push_log_owned(game, std::move(line));
}

}  // namespace thornmere
