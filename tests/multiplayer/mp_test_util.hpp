#pragma once
// Shared pieces of the multiplayer tests: a sink that records status texts, raw HTTP over
// loopback, waiting for another thread's effect with a deadline, and ending what a test started.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/host_connections.hpp"
#include "multiplayer/socket.hpp"
#include "multiplayer/spawn.hpp"
#include "multiplayer/state.hpp"
#include "sim/effects.hpp"

namespace thornmere::mp_test {

struct RecordingSink : EffectSink {
    std::vector<std::string> commands, statuses;
    void send_net_command(const std::string& text) override { commands.push_back(text); }
    void set_status_message(const std::string& text) override { statuses.push_back(text); }
};

inline std::string host_text(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Sends `request` as is and returns everything the peer sent until it closed.
inline std::string raw_exchange(uint16_t port, const std::string& request) {
    auto stream = TcpStream::connect(host_text(port));
    if (!stream) return "<no connection>";
    stream->set_receive_timeout(std::chrono::seconds(10));
    stream->send_all(request);
    std::string answer;
    stream->receive_until_close(answer, 1 << 20);
    return answer;
}

inline std::string body_of(const std::string& answer) {
    const auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "<no body>" : answer.substr(at + 4);
}

// One request with "Connection: close"; returns the answer body.
inline std::string http(uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body = "", bool with_length = true) {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: " + host_text(port) + "\r\nConnection: close\r\n";
    if (with_length && (!body.empty() || method == "POST")) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    return body_of(raw_exchange(port, req));
}

// Waits for `done` (another thread's effect) up to `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

inline MultiplayerState copy_state(SharedMultiplayer& mp) {
    MpLock lock(mp);
    return lock.state();
}

// Declared before anything a test starts of the layer, it ends all of it when the test ends,
// however it ends: the hosts passed through it are stopped, heartbeats started with its
// keep_running stop after their cycle, and the test waits until every thread of the layer
// has ended, so that none runs into the next test.
class LayerScope {
public:
    LayerScope() = default;
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;
    ~LayerScope() {
        running_->store(false);
        for (const std::weak_ptr<HostServer>& host : hosts_)
            if (const std::shared_ptr<HostServer> server = host.lock()) stop_host_server(*server);
        EXPECT_TRUE(wait_for_detached_threads(std::chrono::minutes(1))) << "a thread of the layer outlived its test";
    }

    // Passes a host through, to be stopped at the end unless it is gone by then.
    HostBind host(HostBind bind) {
        hosts_.push_back(bind.server);
        return bind;
    }
    // For join_session_to: true until the scope ends.
    std::function<bool()> keep_running() const {
        return [running = running_] { return running->load(); };
    }

private:
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<std::weak_ptr<HostServer>> hosts_;
};

// Marks the record broken the way a failing holder does.
inline void break_record(SharedMultiplayer& mp) {
    try {
        MpLock lock(mp);
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace thornmere::mp_test
