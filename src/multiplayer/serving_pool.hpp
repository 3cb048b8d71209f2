#pragma once
// The host server's connection threads: a fixed pool whose idle workers look for the next
// connection for a moment before they sleep.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace thornmere {

class ServingPool final : public httplib::TaskQueue {
public:
    // A client polling with a new connection per request comes back within tens of
    // microseconds; waking a sleeping thread for it costs more than looking for that long.
    static constexpr std::chrono::microseconds LOOK_BEFORE_SLEEP{200};

    explicit ServingPool(std::size_t threads);
    ~ServingPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> looking_{0};  // workers between jobs that have not gone to sleep
    std::vector<std::thread> threads_;
};

}  // namespace thornmere
