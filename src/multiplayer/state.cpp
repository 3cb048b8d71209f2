/*
 * Creates the shared record and keeps its two bounded collections: the seen-number set forgets its
 * oldest numbers past its cap, and the log queue drops its oldest lines to make room.
 */
#include "multiplayer/state.hpp"

namespace thornmere {

MultiplayerHandle new_multiplayer_handle() { return std::make_shared<SharedMultiplayer>(); }

bool SeenMsgIds::insert(uint64_t id) {
    // A duplicate returns false and leaves the order unchanged.
    if (!ids_.insert(id).second) return false;
    order_.push_back(id);
    while (order_.size() > cap_) {
        ids_.erase(order_.front());
        order_.pop_front();
    }
    return true;
}

void queue_log_line(MultiplayerState& state, std::string line) {
    auto& lines = state.log_lines;
    if (lines.size() >= MAX_QUEUED_LOG_LINES)
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - MAX_QUEUED_LOG_LINES + 1));
    lines.push_back(std::move(line));
}

}  // namespace thornmere
