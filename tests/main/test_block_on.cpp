#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "main/block_on.hpp"

namespace thornmere {
namespace {

// Ready at the first poll.
struct Immediate {
    int* polls;
    std::optional<int> poll(PollContext&) {
        ++*polls;
        return 42;
    }
};

// Wakes its own waker during the first poll and is ready at the second.
struct SelfWaking {
    int polls = 0;
    std::optional<int> poll(PollContext& cx) {
        if (++polls == 1) {
            cx.waker.wake_by_ref();
            return std::nullopt;
        }
        return polls;
    }
};

// Completed by another thread, which wakes a stored copy of the waker.
struct Shared {
    std::atomic<bool> done{false};
    std::optional<Waker> waker;
    std::mutex mutex;

    // Completes the future and wakes the copy it kept, if it kept one yet.
    void complete() {
        done.store(true);
        std::optional<Waker> w;
        {
            std::lock_guard<std::mutex> lock(mutex);
            w = waker;
        }
        if (w) std::move(*w).wake();
    }
};

struct RemoteFuture {
    std::shared_ptr<Shared> shared;
    int* polls;
    std::optional<std::string> poll(PollContext& cx) {
        ++*polls;
        if (shared->done.load()) return std::string("device");
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->waker = cx.waker;  // a clone, kept past block_on
        return std::nullopt;
    }
};

// Waits until `thread` has blocked in park more than `parks` times in all.
void wait_until_parked(const ThreadHandle& thread, size_t parks) {
    while (thread->park_count() <= parks) std::this_thread::yield();
}

TEST(BlockOn, ReadyFirstPollNeverParks) {
    int polls = 0;
    const size_t parks = current_thread()->park_count();
    EXPECT_EQ(block_on(Immediate{&polls}), 42);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(current_thread()->park_count(), parks);
    EXPECT_EQ(block_on(ReadyFuture<int>{7}), 7);
}

TEST(BlockOn, WakeDuringFirstPollRepollsWithoutParking) {
    const size_t parks = current_thread()->park_count();
    EXPECT_EQ(block_on(SelfWaking{}), 2);
    EXPECT_EQ(current_thread()->park_count(), parks);
}

// Even rounds wake only once block_on has really parked; odd rounds wake whenever the other
// thread gets to it, racing the polls, registration and parking. No wake is ever lost (a lost
// one would hang here), and each round returns the output.
TEST(BlockOn, WokenFromAnotherThreadAfterParking) {
    const ThreadHandle me = current_thread();
    for (int round = 0; round < 200; ++round) {
        const bool after_parking = round % 2 == 0;
        auto shared = std::make_shared<Shared>();
        int polls = 0;
        const size_t parks = me->park_count();
        std::thread completer([shared, me, parks, after_parking] {
            if (after_parking) wait_until_parked(me, parks);
            shared->complete();
        });
        EXPECT_EQ(block_on(RemoteFuture{shared, &polls}), "device");
        completer.join();
        if (after_parking) {
            EXPECT_EQ(polls, 3);  // one before registering, one after, one after the wake
        }
        // The copy kept by the future outlives block_on; waking it now only sets the flag (and
        // may leave a token that makes a later park return at once, which park allows).
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->waker) {
            shared->waker->wake_by_ref();
            shared->waker.reset();  // last reference: frees the record (checked by the leak checker)
        }
    }
}

TEST(BlockOn, SpuriousUnparkParksAgain) {
    // An unpark with no wake: block_on finds `woken` false and parks again until the real wake.
    auto shared = std::make_shared<Shared>();
    int polls = 0;
    const ThreadHandle me = current_thread();
    const size_t parks = me->park_count();
    std::thread other([shared, me, parks] {
        wait_until_parked(me, parks);
        me->unpark();  // spurious
        wait_until_parked(me, parks + 1);
        shared->complete();
    });
    EXPECT_EQ(block_on(RemoteFuture{shared, &polls}), "device");
    other.join();
    // One poll before registering, one after; the spurious return adds none.
    EXPECT_EQ(polls, 3);
}

TEST(BlockOn, WakerReferenceCounting) {
    auto* record = new ThreadWaker();
    Waker a(record, &kThreadWakerVTable);
    {
        Waker b = a;
        Waker c = b;
        EXPECT_EQ(record->refs.load(), 3u);
        std::move(c).wake();  // consumes c
        EXPECT_EQ(record->refs.load(), 2u);
        EXPECT_TRUE(record->woken.load());
        EXPECT_FALSE(record->thread_set.load());  // no thread to unpark yet
    }
    EXPECT_EQ(record->refs.load(), 1u);
    static_assert(alignof(ThreadWaker) == 64);
}

}  // namespace
}  // namespace thornmere
