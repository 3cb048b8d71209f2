#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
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

// Completed by another thread, which wakes a stored copy of the waker after a delay.
struct Shared {
    std::atomic<bool> done{false};
    std::optional<Waker> waker;
    std::mutex mutex;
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

TEST(BlockOn, WokenFromAnotherThreadAfterParking) {
    for (int round = 0; round < 20; ++round) {
        auto shared = std::make_shared<Shared>();
        int polls = 0;
        const size_t parks = current_thread()->park_count();
        std::thread completer([shared, round] {
            std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 30 : round % 3));
            shared->done.store(true);
            std::optional<Waker> w;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                w = shared->waker;
            }
            if (w) std::move(*w).wake();
        });
        EXPECT_EQ(block_on(RemoteFuture{shared, &polls}), "device");
        completer.join();
        EXPECT_GE(polls, 2);
        if (round == 0) {
            EXPECT_GE(current_thread()->park_count(), parks + 1);  // it really parked
        }
        // The copy kept by the future outlives block_on; waking it now only sets the flag.
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->waker) {
            shared->waker->wake_by_ref();
            shared->waker.reset();  // last reference: frees the record (checked by the leak checker)
        }
    }
    // The stale wake above may have left a token; a spurious return from park is allowed.
}

TEST(BlockOn, SpuriousUnparkParksAgain) {
    // An unpark with no wake: block_on finds `woken` false and parks again until the real wake.
    auto shared = std::make_shared<Shared>();
    int polls = 0;
    ThreadHandle me = current_thread();
    std::thread other([shared, me] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        me->unpark();  // spurious
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shared->done.store(true);
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->waker) shared->waker->wake_by_ref();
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
