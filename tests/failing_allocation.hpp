#pragma once
// Replaces the program's global allocation functions with ones that can be told to fail once,
// at the n-th allocation from now, or for good from the n-th on. The replacements are
// definitions: include this header from exactly one source file of a test binary.

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_allocation {

// -1: allocations succeed. n >= 0: the n-th allocation from now fails, then -1 again, or it
// stays at 0 while `failure_lasts` is set, so that every later allocation fails as well.
inline std::atomic<long> fail_countdown{-1};
inline std::atomic<bool> failure_lasts{false};
inline std::atomic<long> allocations{0};
inline std::atomic<long> failures{0};

inline void* allocate(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    long left = fail_countdown.load(std::memory_order_relaxed);
    while (left > 0 || (left == 0 && !failure_lasts)) {
        if (fail_countdown.compare_exchange_weak(left, left - 1)) break;
    }
    if (left == 0) {
        failures.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return std::malloc(n == 0 ? 1 : n);
}

struct FailingRun {
    bool failed = false;   // the chosen allocation was reached (and failed)
    bool escaped = false;  // std::bad_alloc came out of the action
};

// Runs `action` with its k-th allocation (counting from 0) failing.
template <class Action>
FailingRun run_failing_at(long k, Action&& action) {
    FailingRun run;
    fail_countdown = k;
    try {
        action();
    } catch (const std::bad_alloc&) {
        run.escaped = true;
    }
    run.failed = fail_countdown.exchange(-1) < 0;
    return run;
}

// Runs `action` with every allocation from its k-th on (counting from 0) failing. Allocations
// succeed again before this returns, so the caller can check the outcome.
template <class Action>
FailingRun run_failing_from(long k, Action&& action) {
    FailingRun run;
    const long failures_before = failures.load();
    failure_lasts = true;
    fail_countdown = k;
    try {
        action();
    } catch (const std::bad_alloc&) {
        run.escaped = true;
    }
    fail_countdown = -1;
    failure_lasts = false;
    run.failed = failures.load() != failures_before;
    return run;
}

}  // namespace failing_allocation

// The plain and nothrow forms, with the deletes that pair with them; the aligned forms keep
// their library definitions and pair among themselves.
void* operator new(std::size_t n) {
    if (void* p = failing_allocation::allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return failing_allocation::allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return failing_allocation::allocate(n); }
// Every replacement above allocates with malloc, so free is the matching release; the compiler
// cannot see that once the operators are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
