#pragma once
// Headless GPU access: an EGL display on Mesa's surfaceless platform and a GL 4.5 core
// context made current without any surface. Needs no display server.

#include <memory>
#include <optional>
#include <string>

#include <epoxy/egl.h>

#include "main/block_on.hpp"

namespace thornmere {

// The "adapter": an initialised display and a config able to render with desktop GL.
struct HeadlessAdapter {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
};

// The "device": a current GL 4.5 core context. Releasing it releases the display too.
class HeadlessDevice {
public:
    HeadlessDevice(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;
    ~HeadlessDevice();

private:
    EGLDisplay display_;
    EGLContext context_;
};

// Either the object or the platform's description of why there is none.
struct AdapterResult {
    std::optional<HeadlessAdapter> adapter;
    std::string error;
};
struct DeviceResult {
    std::unique_ptr<HeadlessDevice> device;
    std::string error;
};
struct GpuResult {
    std::unique_ptr<HeadlessDevice> device;
    std::string step;   // "GPU adapter" or "GPU device" on failure
    std::string error;
};

// The requests are answered at once; they are futures so the start-up awaits them uniformly.
ReadyFuture<AdapterResult> request_headless_adapter();
ReadyFuture<DeviceResult> request_headless_device(const HeadlessAdapter& adapter);

// Adapter and device in one step, both awaited.
GpuResult open_headless_gpu();

}  // namespace thornmere
