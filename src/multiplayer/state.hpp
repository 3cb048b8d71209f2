#pragma once
// The one record shared between the main thread and the network threads, its start values,
// and the lock guard every holder goes through (which also keeps the "broken" mark).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace thornmere {

inline constexpr uint16_t MP_PORT = 7788;
inline constexpr uint32_t MP_MAX_PLAYERS = 8;
inline constexpr std::chrono::seconds PLAYER_TIMEOUT{12};
inline constexpr std::chrono::seconds HEARTBEAT_PERIOD{3};
inline constexpr std::chrono::milliseconds HEARTBEAT_READ_TIMEOUT{2000};

// The host answers on the loopback address only: the server takes no login and writes what it
// receives into the game's log, so it must not be reachable from other machines. Joining games
// of this version target 127.0.0.1 anyway.
inline constexpr const char* MP_BIND_ADDRESS = "127.0.0.1";
// Command numbers remembered for de-duplication; past this the oldest inserted is forgotten, so
// a local process posting fresh numbers cannot grow the game's memory without limit.
inline constexpr std::size_t MAX_SEEN_MSG_IDS = 262144;
// Queued network lines kept between two frames; the game log shows only the last 7 anyway.
inline constexpr std::size_t MAX_QUEUED_LOG_LINES = 64;

using MpClock = std::chrono::steady_clock;

enum class ConnectionKind : uint8_t { Offline, Hosting, Connected, Reconnecting };

// Offline; Hosting(port); Connected(host text); Reconnecting(host text).
struct ConnectionStatus {
    ConnectionKind kind = ConnectionKind::Offline;
    uint16_t port = 0;   // Hosting only
    std::string host;    // Connected and Reconnecting: "host:port"
    friend bool operator==(const ConnectionStatus&, const ConnectionStatus&) = default;
};

struct SessionSnapshot {
    std::string session_id = "LOCAL-01";
    std::string settlement_name = "Brookside Camp";
    uint32_t day = 1;
    uint64_t population = 2;
    int32_t wood = 22;
    int32_t stone = 14;
    int32_t food = 18;
    int32_t gold = 25;
    std::vector<std::string> connected_players{"LordPlayer"};
    uint64_t last_msg_id = 0;
    friend bool operator==(const SessionSnapshot&, const SessionSnapshot&) = default;
};

struct NetCommand {
    uint64_t msg_id = 0;
    std::string sender;
    std::string action;
    friend bool operator==(const NetCommand&, const NetCommand&) = default;
};

// A set of command numbers that forgets its oldest inserted number once it holds
// MAX_SEEN_MSG_IDS (or the cap given).
class SeenMsgIds {
public:
    explicit SeenMsgIds(std::size_t cap = MAX_SEEN_MSG_IDS) : cap_(cap) {}
    // True when `id` was not held before (it is then the newest).
    bool insert(uint64_t id);
    bool contains(uint64_t id) const { return ids_.count(id) != 0; }
    std::size_t size() const { return ids_.size(); }

private:
    std::size_t cap_;
    std::unordered_set<uint64_t> ids_;
    std::deque<uint64_t> order_;  // insertion order, oldest first
};

struct MultiplayerState {
    std::string player_name = "LordPlayer";
    SessionSnapshot snapshot;
    std::vector<std::string> log_lines;
    ConnectionStatus status;
    std::map<std::string, MpClock::time_point> players;
    SeenMsgIds seen_msg_ids;
    uint64_t next_msg_id = 1;
};

// Appends a line for the game log, keeping only the newest MAX_QUEUED_LOG_LINES.
void queue_log_line(MultiplayerState& state, std::string line);

// The shared record: one mutex and the mark left by a holder that failed while holding it.
class SharedMultiplayer {
public:
    SharedMultiplayer() = default;
    SharedMultiplayer(const SharedMultiplayer&) = delete;
    SharedMultiplayer& operator=(const SharedMultiplayer&) = delete;

private:
    friend class MpLock;
    std::mutex mutex_;
    bool broken_ = false;
    MultiplayerState state_;
};

// Held by the AppState and by every long-lived network thread.
using MultiplayerHandle = std::shared_ptr<SharedMultiplayer>;

// A fresh record with the start values, unlocked and not marked broken.
MultiplayerHandle new_multiplayer_handle();

// Locks the record for one guarded section. A section left by an exception marks the record
// broken for good; every holder asks `broken()` right after locking and takes its fallback.
class MpLock {
public:
    explicit MpLock(SharedMultiplayer& shared)
        : shared_(shared), lock_(shared.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~MpLock() {
        if (std::uncaught_exceptions() > exceptions_) shared_.broken_ = true;
    }
    MpLock(const MpLock&) = delete;
    MpLock& operator=(const MpLock&) = delete;

    bool broken() const { return shared_.broken_; }
    MultiplayerState& state() { return shared_.state_; }

private:
    SharedMultiplayer& shared_;
    std::lock_guard<std::mutex> lock_;
    int exceptions_;
};

}  // namespace thornmere
