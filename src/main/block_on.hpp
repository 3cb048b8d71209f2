#pragma once
// A minimal blocking executor: runs one pollable future to completion on the calling thread,
// parking the thread while the future is pending.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace thornmere {

// Per-thread park/unpark with one wake-up token. park may also return without an unpark.
class ThreadParker {
public:
    void park();
    void unpark();
    // How many times this thread has actually blocked in park (observable for tests).
    size_t park_count() const { return parks_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool token_ = false;
    std::atomic<size_t> parks_{0};
};

using ThreadHandle = std::shared_ptr<ThreadParker>;

// The handle of the calling thread (created on first use, lives as long as any holder).
ThreadHandle current_thread();
// Parks the calling thread until its token is set (consuming it).
void park_current_thread();

// Type-erased waker in the style of a raw waker with a function table.
struct WakerVTable;

class Waker {
public:
    Waker(void* data, const WakerVTable* vtable) : data_(data), vtable_(vtable) {}
    Waker(const Waker& other);
    Waker& operator=(const Waker& other);
    Waker(Waker&& other) noexcept : data_(std::exchange(other.data_, nullptr)), vtable_(other.vtable_) {}
    Waker& operator=(Waker&& other) noexcept;
    ~Waker();

    // Consumes the waker.
    void wake() &&;
    void wake_by_ref() const;

private:
    void* data_;
    const WakerVTable* vtable_;
};

struct WakerVTable {
    Waker (*clone)(const void* data);
    void (*wake)(void* data);
    void (*wake_by_ref)(const void* data);
    void (*drop)(void* data);
};

// The record behind every waker block_on hands out. Shared by reference counting.
struct alignas(64) ThreadWaker {
    std::atomic<size_t> refs{1};
    std::optional<ThreadHandle> thread;
    std::atomic<bool> thread_set{false};
    std::atomic<bool> woken{false};
};

Waker thread_waker_clone(const void* data);
void thread_waker_wake(void* data);
void thread_waker_wake_by_ref(const void* data);
void thread_waker_drop(void* data);

extern const WakerVTable kThreadWakerVTable;

struct PollContext {
    const Waker& waker;
};

// A future is any object with `std::optional<Output> poll(PollContext&)`; nullopt means pending.
template <typename F>
using FutureOutput = typename decltype(std::declval<F&>().poll(std::declval<PollContext&>()))::value_type;

template <typename F>
FutureOutput<F> block_on(F future) {
    auto* record = new ThreadWaker();
    // block_on's own reference; the waker it lends out holds no extra count.
    Waker waker(record, &kThreadWakerVTable);
    PollContext cx{waker};

    std::optional<FutureOutput<F>> out = future.poll(cx);
    if (!out) {
        record->thread = current_thread();
        record->thread_set.exchange(true, std::memory_order_acq_rel);
        for (;;) {
            out = future.poll(cx);
            if (out) break;
            // Several wakes since the last look cost a single extra poll.
            while (!record->woken.exchange(false, std::memory_order_acq_rel)) park_current_thread();
        }
    }
    FutureOutput<F> result = std::move(*out);
    // The waker (block_on's reference) goes first, then the future with any copies it kept.
    { [[maybe_unused]] Waker gone = std::move(waker); }
    { [[maybe_unused]] F gone = std::move(future); }
    return result;
}

// A future that is ready at the first poll: how this platform's GPU requests are modelled.
template <typename T>
struct ReadyFuture {
    std::optional<T> value;
    std::optional<T> poll(PollContext&) { return std::move(value); }
};

}  // namespace thornmere
