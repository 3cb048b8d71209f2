// The host server over loopback beside a bare accept-read-write-close loop on the same machine,
// the host's memory after a million distinct command numbers beside an uncapped number set, and
// ten thousand malformed requests against a running host.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>

#include "multiplayer/client_heartbeat.hpp"
#include "multiplayer/host_server.hpp"
#include "multiplayer/records.hpp"
#include "multiplayer/session.hpp"
#include "multiplayer/socket.hpp"

namespace thornmere {
namespace {

std::string host_of(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// One heartbeat the way a joining game sends it: new connection, request, read to the close.
bool heartbeat_once(const std::string& host) {
    auto stream = TcpStream::connect(host);
    if (!stream) return false;
    stream->set_receive_timeout(std::chrono::seconds(5));
    if (!stream->send_all(heartbeat_request_text("LordPlayer", host))) return false;
    std::string answer;
    return stream->receive_until_close(answer, MAX_HEARTBEAT_ANSWER) == ReceiveEnd::Closed && answer.size() > 100;
}

struct RunningHost {
    MultiplayerHandle mp = new_multiplayer_handle();
    NullEffectSink sink;
    HostBind bind = host_session_at(mp, sink, MP_BIND_ADDRESS, 0);
    ~RunningHost() {
        if (bind.server) stop_host_server(*bind.server);
    }
};

void BM_HostHeartbeatsNewConnectionEach(benchmark::State& state) {
    RunningHost host;
    const std::string target = host_of(host.bind.port);
    for (auto _ : state)
        if (!heartbeat_once(target)) state.SkipWithError("heartbeat failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostHeartbeatsNewConnectionEach)->UseRealTime();

// Baseline: accept, read the request head, write an answer of the same size, close.
void BM_HostHeartbeatsBaselineBareLoop(benchmark::State& state) {
    auto listener = TcpListener::bind_loopback(0);
    const std::string snapshot = write_session_snapshot_json(SessionSnapshot{});
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
                               std::to_string(snapshot.size()) + "\r\nConnection: close\r\n\r\n" + snapshot;
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) {
            TcpStream s = listener->accept();
            std::string req;
            while (req.find("\r\n\r\n") == std::string::npos && s.receive_some(req, 4096) > 0) {
            }
            s.send_all(answer);
        }
    });
    const std::string target = host_of(listener->port());
    for (auto _ : state)
        if (!heartbeat_once(target)) state.SkipWithError("heartbeat failed");
    state.SetItemsProcessed(state.iterations());
    stop = true;
    TcpStream::connect(target);  // wakes the accept
    loop.join();
}
BENCHMARK(BM_HostHeartbeatsBaselineBareLoop)->UseRealTime();

// The host's bookkeeping for a million fresh command numbers, through the same answer path the
// server's handlers use (the transport adds nothing that stays in memory).
void BM_HostMemoryAfterMillionCommands(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        auto mp = new_multiplayer_handle();
        const auto now = MpClock::now();
        for (uint64_t id = 1; id <= 1000000; ++id)
            answer_host_request(*mp, "/command", write_net_command_json(id, "anna", "chat:hi"), now);
        state.PauseTiming();
        const size_t after = mallinfo2().uordblks;
        MpLock lock(*mp);
        state.counters["heap_MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["seen_ids"] = static_cast<double>(lock.state().seen_msg_ids.size());
        state.counters["log_lines"] = static_cast<double>(lock.state().log_lines.size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostMemoryAfterMillionCommands)->Iterations(1)->Unit(benchmark::kMillisecond);

// Baseline: the same numbers in a set without a cap.
void BM_HostMemoryBaselineUncappedSet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        std::unordered_set<uint64_t> ids;
        for (uint64_t id = 1; id <= 1000000; ++id) ids.insert(id);
        state.PauseTiming();
        state.counters["heap_MiB"] = static_cast<double>(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
        state.counters["seen_ids"] = static_cast<double>(ids.size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostMemoryBaselineUncappedSet)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string malformed_request(std::mt19937& rng, int kind) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::string valid = "POST /command HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 60\r\n\r\n" +
                              write_net_command_json(5, "LordPlayer", "build_catapult");
    std::string req;
    switch (kind % 6) {
        case 0:
            for (std::size_t n = pick(2000); n > 0; --n) req += static_cast<char>(pick(256));
            return req;
        case 1: return valid.substr(0, pick(valid.size()));
        case 2:
            req = "GET /heartbeat HTTP/1.1\r\nX-Big: " + std::string(pick(20000), 'h') + "\r\nRange: bytes=0-0";
            for (std::size_t n = pick(2000); n > 0; --n) req += ",0-0";
            return req + "\r\n\r\n";
        case 3: {
            std::string body = "{\"msg_id\":1,\"sender\":\"";
            for (std::size_t n = pick(200); n > 0; --n) body += static_cast<char>(0x80 + pick(128));
            body += "\",\"action\":\"a\"}";
            return "POST /command HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        case 4: {
            const std::size_t depth = 1 + pick(20000);
            std::string body = std::string(depth, '[') + std::string(depth, ']');
            return "POST /command" + std::string(pick(9000), 'x') + " HTTP/1.1\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        default:
            req = valid;
            for (std::size_t n = 1 + pick(8); n > 0; --n) req[pick(req.size())] = static_cast<char>(pick(256));
            return req;
    }
}

// Each iteration sends one malformed request and reads what comes back; the host must answer
// a valid heartbeat afterwards.
void BM_HostMalformedRequests(benchmark::State& state) {
    RunningHost host;
    const std::string target = host_of(host.bind.port);
    std::mt19937 rng(777);
    int kind = 0;
    for (auto _ : state) {
        const std::string req = malformed_request(rng, kind++);
        auto stream = TcpStream::connect(target);
        if (!stream) {
            state.SkipWithError("host stopped accepting");
            break;
        }
        stream->set_receive_timeout(std::chrono::seconds(5));
        stream->send_all(req);
        stream->shutdown_write();
        std::string ignored;
        stream->receive_until_close(ignored, 1 << 20);
    }
    state.counters["served_after"] = heartbeat_once(target) ? 1 : 0;
}
BENCHMARK(BM_HostMalformedRequests)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace thornmere
