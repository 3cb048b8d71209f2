#include "multiplayer/spawn.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace thornmere {

namespace {

struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t count = 0;
};

// Never destroyed: a command sender may still be ending while the program exits.
RunningThreads& running_threads() {
    static RunningThreads* threads = new RunningThreads;
    return *threads;
}

}  // namespace

void spawn_detached(std::function<void()> body) {
    RunningThreads& threads = running_threads();
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        ++threads.count;
    }
    try {
        std::thread([&threads, body = std::move(body)]() mutable {
            body();
            body = nullptr;  // its sockets, server and shared record go before the thread counts as ended
            std::lock_guard<std::mutex> lock(threads.mutex);
            --threads.count;
            threads.ended.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
        std::abort();
    } catch (...) {
        // Out of memory before the thread began: it never runs, so it never counts itself out.
        std::lock_guard<std::mutex> lock(threads.mutex);
        --threads.count;
        throw;
    }
}

bool wait_for_detached_threads(std::chrono::milliseconds limit) {
    RunningThreads& threads = running_threads();
    std::unique_lock<std::mutex> lock(threads.mutex);
    return threads.ended.wait_for(lock, limit, [&] { return threads.count == 0; });
}

}  // namespace thornmere
