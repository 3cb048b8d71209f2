#pragma once
// One headless GL context per test binary. Outside CI a machine without EGL/GL skips the GPU
// tests; in CI (CI=true) that is a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "main/egl_context.hpp"

namespace thornmere::testing_gpu {

inline GpuResult& shared_gpu() {
    static GpuResult* gpu = new GpuResult(open_headless_gpu());
    return *gpu;
}

inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace thornmere::testing_gpu

#define REQUIRE_GPU()                                                                               \
    do {                                                                                            \
        auto& gpu_ = ::thornmere::testing_gpu::shared_gpu();                                        \
        if (!gpu_.device) {                                                                         \
            if (::thornmere::testing_gpu::in_ci()) FAIL() << gpu_.step << ": " << gpu_.error;      \
            GTEST_SKIP() << "no headless GL here: " << gpu_.step << ": " << gpu_.error;            \
        }                                                                                           \
    } while (0)
