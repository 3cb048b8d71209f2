#include "multiplayer/serving_pool.hpp"

namespace thornmere {

ServingPool::ServingPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

void ServingPool::enqueue(std::function<void()> job) {
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        queued_.fetch_add(1);
        waiting = jobs_.size();
    }
    // Each looking worker takes one job itself; wake a sleeper for every job beyond them. A
    // worker that stops looking checks the queue under the lock before it sleeps, so no job is
    // left waiting while a worker is free.
    if (waiting > looking_.load()) wake_.notify_one();
}

void ServingPool::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void ServingPool::work() {
    for (;;) {
        looking_.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + LOOK_BEFORE_SLEEP;
        while (queued_.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        looking_.fetch_sub(1);

        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty()) return;  // stopping, nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
            queued_.fetch_sub(1);
        }
        job();
    }
}

}  // namespace thornmere
