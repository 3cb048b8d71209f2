/*
 * Opens a headless GPU through EGL. request_headless_adapter initialises a display on the
 * surfaceless platform and picks a config that renders desktop OpenGL. request_headless_device
 * then creates a 4.5 core context on that display and makes it current without a surface. Both
 * requests answer at once as ready futures, which open_headless_gpu awaits in order with block_on,
 * reporting which step failed along with the EGL error text. HeadlessDevice owns the context, and
 * its destructor unbinds and destroys it.
 */
#include "main/egl_context.hpp"

#include <cstdio>

namespace thornmere {

namespace {

std::string egl_error(const char* what) {
    char buf[160];
    // The error code is printed as four hex digits after the caller's text, and the result is cut
    // off at the 160-byte buffer if it is longer.
    std::snprintf(buf, sizeof buf, "%s (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
    return buf;
}

}  // namespace

HeadlessDevice::~HeadlessDevice() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    // The display stays initialised until the process ends: terminating it unloads the
    // driver, whose remaining allocations then show up as leaks no tool can attribute. The
    // display is process-wide, so a later request gets the same one back.
    eglReleaseThread();
}

ReadyFuture<AdapterResult> request_headless_adapter() {
    // A failure before eglInitialize has nothing to release; the later failures terminate the
    // display themselves before calling fail.
    auto fail = [](std::string text) { return ReadyFuture<AdapterResult>{AdapterResult{std::nullopt, std::move(text)}}; };
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        return fail("the EGL surfaceless platform is not available");
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return fail(egl_error("no EGL display on the surfaceless platform"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail(egl_error("EGL display cannot be initialised"));
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail(egl_error("desktop OpenGL is not offered by EGL"));
    }
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attribs, &config, 1, &count) || count < 1) {
        eglTerminate(display);
        return fail(egl_error("no EGL config renders with desktop OpenGL"));
    }
    return ReadyFuture<AdapterResult>{AdapterResult{HeadlessAdapter{display, config}, {}}};
}

ReadyFuture<DeviceResult> request_headless_device(const HeadlessAdapter& adapter) {
    // Every failure path terminates the adapter's display, so after a failed device request the
    // adapter can no longer be used.
    auto fail = [&](std::string text) {
        eglTerminate(adapter.display);
        return ReadyFuture<DeviceResult>{DeviceResult{nullptr, std::move(text)}};
    };
    if (!epoxy_has_egl_extension(adapter.display, "EGL_KHR_surfaceless_context")) {
        return fail("EGL cannot make a context current without a surface");
    }
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(adapter.display, adapter.config, EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT) return fail(egl_error("no OpenGL 4.5 core context"));
    if (!eglMakeCurrent(adapter.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // The message is built before eglDestroyContext runs, since that call would replace the
        // error code that egl_error reads.
        std::string text = egl_error("the OpenGL context cannot be made current");
        eglDestroyContext(adapter.display, context);
        return fail(std::move(text));
    }
    return ReadyFuture<DeviceResult>{DeviceResult{std::make_unique<HeadlessDevice>(adapter.display, context), {}}};
}

GpuResult open_headless_gpu() {
    AdapterResult adapter = block_on(request_headless_adapter());
    // The device is requested only once an adapter exists; step names the stage that failed and
    // stays empty on success.
    if (!adapter.adapter) return GpuResult{nullptr, "GPU adapter", std::move(adapter.error)};
    DeviceResult device = block_on(request_headless_device(*adapter.adapter));
    if (!device.device) return GpuResult{nullptr, "GPU device", std::move(device.error)};
    return GpuResult{std::move(device.device), {}, {}};
}

}  // namespace thornmere
