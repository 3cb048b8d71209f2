#pragma once
// Windowed tests need a display (the test script runs them under a virtual X server). Outside
// CI a machine without one skips them; in CI (CI=true) that is a failure. A window that cannot
// open fails its own test: the game's start-up ends the process then, but not in a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <epoxy/gl.h>

#include "gpu_fixture.hpp"
#include "renderer/fatal.hpp"
#include "x11_window.hpp"

namespace thornmere::testing_window {

inline bool have_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The GL back buffer as tight RGBA rows, top row first (GL rows run bottom-up).
inline std::vector<uint8_t> read_back_buffer(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    glEnable(GL_FRAMEBUFFER_SRGB);
    std::vector<uint8_t> top_first(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(&top_first[y * stride], &rows[(height - 1 - y) * stride], stride);
    }
    return top_first;
}

}  // namespace thornmere::testing_window

#define REQUIRE_DISPLAY()                                                                          \
    const ::thornmere::FatalThrows fatal_fails_this_test_;                                         \
    do {                                                                                           \
        ::thornmere::testing_gpu::release_headless_context();                                      \
        if (!::thornmere::testing_window::have_display()) {                                        \
            if (::thornmere::testing_gpu::in_ci()) FAIL() << "no display for the windowed tests";  \
            GTEST_SKIP() << "no display here (run under xvfb-run)";                               \
        }                                                                                          \
        ::thornmere::testing_x11::stay_connected();                                                \
    } while (0)
