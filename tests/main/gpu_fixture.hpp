#pragma once
// One headless GL context per test binary. Outside CI a machine without EGL/GL skips the GPU
// tests; in CI (CI=true) that is a failure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "main/egl_context.hpp"

namespace thornmere::testing_gpu {

// The shared context, with the display it was made current on.
struct SharedGpu {
    GpuResult gpu = open_headless_gpu();
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
};

// A thread has one current context, EGL's or a window's (GLX): each GPU test takes the
// shared one back from whatever test ran before it, and each windowed test gives it up first,
// or making the window's context current fails with BadAccess.
inline GpuResult& shared_gpu() {
    static SharedGpu* shared = new SharedGpu;
    if (shared->gpu.device) eglMakeCurrent(shared->display, EGL_NO_SURFACE, EGL_NO_SURFACE, shared->context);
    return shared->gpu;
}

inline void release_headless_context() {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT)
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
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
