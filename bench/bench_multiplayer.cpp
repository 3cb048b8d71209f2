// The host server over loopback beside a bare accept-read-write-close loop on the same machine,
// heartbeat latency and the host's memory with a thousand idle connections held open beside
// none, the host's memory after a million distinct command numbers beside an uncapped number
// set, and ten thousand malformed requests against a running host.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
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
    explicit RunningHost(const HostLimits& limits = {}) : bind(host_session_at(mp, sink, MP_BIND_ADDRESS, 0, limits)) {}
    ~RunningHost() {
        if (bind.server) stop_host_server(*bind.server);
    }
    MultiplayerHandle mp = new_multiplayer_handle();
    NullEffectSink sink;
    HostBind bind;
};

// Idle connections stay for the whole measurement.
HostLimits keeping_idle_connections() {
    HostLimits limits;
    limits.idle_timeout = std::chrono::hours(1);
    return limits;
}

double resident_mib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Opens `n` connections that send nothing; returns once the host has taken them all (it takes
// connections in arrival order, so a heartbeat sent after them is answered after that).
std::vector<TcpStream> hold_idle_connections(const std::string& target, int n) {
    std::vector<TcpStream> held;
    for (int i = 0; i < n; ++i)
        if (auto s = TcpStream::connect(target)) held.push_back(std::move(*s));
    heartbeat_once(target);
    return held;
}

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

// Heartbeat latency, a new connection each, with state.range(0) idle connections held open.
void BM_HostHeartbeatLatencyBesideIdleConnections(benchmark::State& state) {
    raise_open_file_limit();  // both ends of a thousand connections live in this process
    RunningHost host(keeping_idle_connections());
    const std::string target = host_of(host.bind.port);
    const std::vector<TcpStream> held = hold_idle_connections(target, static_cast<int>(state.range(0)));
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!heartbeat_once(target)) state.SkipWithError("heartbeat failed");
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["idle_held"] = static_cast<double>(held.size());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["worst_us"] = micros.back();
}
BENCHMARK(BM_HostHeartbeatLatencyBesideIdleConnections)->Arg(0)->Arg(1000)->Iterations(5000)->UseRealTime();

// The host's resident memory for a thousand idle connections (the peers' ends cost the process
// only their descriptors).
void BM_HostMemoryWithIdleConnections(benchmark::State& state) {
    raise_open_file_limit();  // both ends of a thousand connections live in this process
    for (auto _ : state) {
        RunningHost host(keeping_idle_connections());
        const std::string target = host_of(host.bind.port);
        heartbeat_once(target);
        malloc_trim(0);
        const double before = resident_mib();
        const std::vector<TcpStream> held = hold_idle_connections(target, 1000);
        const double after = resident_mib();
        state.counters["idle_held"] = static_cast<double>(held.size());
        state.counters["rss_MiB"] = after - before;
        state.counters["rss_KiB_each"] = (after - before) * 1024.0 / static_cast<double>(held.size());
    }
}
BENCHMARK(BM_HostMemoryWithIdleConnections)->Iterations(1)->Unit(benchmark::kMillisecond);

// The host's resident memory after a million fresh command numbers posted to the running
// server, pipelined a hundred at a time on kept-alive connections.
void BM_HostMemoryAfterMillionCommands(benchmark::State& state) {
    constexpr uint64_t COMMANDS = 1000000, BATCH = 100;
    for (auto _ : state) {
        state.PauseTiming();
        RunningHost host;
        const std::string target = host_of(host.bind.port);
        heartbeat_once(target);
        malloc_trim(0);
        const double before = resident_mib();
        state.ResumeTiming();
        std::optional<TcpStream> stream;
        std::size_t answer_size = 0;
        for (uint64_t first = 1; first <= COMMANDS; first += BATCH) {
            if (!stream) {
                stream = TcpStream::connect(target);
                if (!stream) return state.SkipWithError("host stopped accepting");
                stream->set_receive_timeout(std::chrono::seconds(5));
            }
            std::string batch;
            for (uint64_t id = first; id < first + BATCH; ++id) {
                const std::string body = write_net_command_json(id, "anna", "chat:hi");
                batch += "POST /command HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body;
            }
            if (!stream->send_all(batch)) return state.SkipWithError("send failed");
            // Every answer has the same size (a fixed-width date, the same body).
            std::string answers;
            while (answer_size == 0 || answers.size() < answer_size * BATCH) {
                if (stream->receive_some(answers, 1 << 16) <= 0) return state.SkipWithError("no answer");
                if (const std::size_t end = answers.find('}'); answer_size == 0 && end != std::string::npos)
                    answer_size = end + 1;
            }
            if (first % 10000 == 1) stream.reset();  // a fresh connection now and then, as peers do
        }
        state.PauseTiming();
        const double after = resident_mib();
        MpLock lock(*host.mp);
        state.counters["rss_MiB"] = after - before;
        state.counters["seen_ids"] = static_cast<double>(lock.state().seen_msg_ids.size());
        state.counters["log_lines"] = static_cast<double>(lock.state().log_lines.size());
        state.counters["last_msg_id"] = static_cast<double>(lock.state().snapshot.last_msg_id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostMemoryAfterMillionCommands)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Baseline: the same numbers in a set without a cap.
void BM_HostMemoryBaselineUncappedSet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = resident_mib();
        state.ResumeTiming();
        std::unordered_set<uint64_t> ids;
        for (uint64_t id = 1; id <= 1000000; ++id) ids.insert(id);
        state.PauseTiming();
        state.counters["rss_MiB"] = resident_mib() - before;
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
