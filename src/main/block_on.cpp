/*
 * Backs block_on with thread parking and reference-counted wakers. Waking sets the shared
 * ThreadWaker's woken flag and, once block_on has stored its thread handle, unparks that thread.
 * Waker forwards clone, wake and drop through its function table, and the record is deleted when
 * the last reference drops.
 */
#include "main/block_on.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace thornmere {

void ThreadParker::park() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A token left by an earlier unpark is consumed without blocking, so an unpark that comes
    // before park is not lost; parks_ counts only real waits.
    if (!token_) {
        parks_.fetch_add(1, std::memory_order_relaxed);
        cv_.wait(lock, [this] { return token_; });
    }
    token_ = false;
}

void ThreadParker::unpark() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The token is set under the mutex, so it cannot slip in between a parker's check and its
        // wait. The notify comes after the lock is released.
        token_ = true;
    }
    cv_.notify_one();
}

ThreadHandle current_thread() {
    thread_local ThreadHandle handle = std::make_shared<ThreadParker>();
    return handle;
}

void park_current_thread() { current_thread()->park(); }

const WakerVTable kThreadWakerVTable = {thread_waker_clone, thread_waker_wake, thread_waker_wake_by_ref,
                                        thread_waker_drop};

Waker::Waker(const Waker& other) : Waker(other.vtable_->clone(other.data_)) {}

Waker& Waker::operator=(const Waker& other) {
    if (this != &other) {
        Waker copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Waker& Waker::operator=(Waker&& other) noexcept {
    if (this != &other) {
        if (data_) vtable_->drop(data_);
        data_ = std::exchange(other.data_, nullptr);
        vtable_ = other.vtable_;
    }
    return *this;
}

Waker::~Waker() {
    if (data_) vtable_->drop(data_);
}

void Waker::wake() && {
    // The data is cleared before the call, so the destructor does not drop the reference that wake
    // already consumed.
    void* data = std::exchange(data_, nullptr);
    if (data) vtable_->wake(data);
}

void Waker::wake_by_ref() const {
    if (data_) vtable_->wake_by_ref(data_);
}

Waker thread_waker_clone(const void* data) {
    auto* record = static_cast<ThreadWaker*>(const_cast<void*>(data));
    size_t old = record->refs.fetch_add(1, std::memory_order_relaxed);
    if (old >= std::numeric_limits<size_t>::max() / 2) {
        std::fputs("waker reference count overflow\n", stderr);
        std::abort();
    }
    return Waker(record, &kThreadWakerVTable);
}

void thread_waker_wake_by_ref(const void* data) {
    auto* record = static_cast<ThreadWaker*>(const_cast<void*>(data));
    if (record->woken.exchange(true, std::memory_order_acq_rel)) return;
    // Not yet registered: block_on always polls once more before it parks.
    if (!record->thread_set.load(std::memory_order_acquire)) return;
    (*record->thread)->unpark();
}

void thread_waker_wake(void* data) {
    thread_waker_wake_by_ref(data);
    thread_waker_drop(data);
}

void thread_waker_drop(void* data) {
    auto* record = static_cast<ThreadWaker*>(data);
    if (record->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

}  // namespace thornmere
