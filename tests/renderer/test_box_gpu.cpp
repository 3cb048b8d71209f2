// The opaque box list on the GPU: a villager on flat ground casts a shadow.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/egl.h>

#include "renderer/frame_uniform.hpp"
#include "renderer/renderer.hpp"
#include "renderer/screenshot.hpp"
#include "sim/game_state.hpp"

namespace thornmere {
namespace {

// A GL 4.5 core context on Mesa's surfaceless platform; empty `error` when current.
struct HeadlessGl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string error;

    HeadlessGl() {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            error = "no surfaceless EGL platform";
            return;
        }
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
            error = "no EGL display";
            return;
        }
        const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                         EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1) {
            error = "no EGL config";
            return;
        }
        const EGLint ctx_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, ctx_attribs);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            error = "no current GL 4.5 core context";
        }
    }
    ~HeadlessGl() {
        if (display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        // No eglTerminate: it unloads the driver, and the driver's leftover allocations then
        // show up as leaks that no suppression can attribute to a library.
        eglReleaseThread();
    }
};

float luminance(const std::vector<uint8_t>& rgba, uint32_t width, int px, int py) {
    const size_t i = (static_cast<size_t>(py) * width + static_cast<size_t>(px)) * 4;
    return 0.2126f * rgba[i] + 0.7152f * rgba[i + 1] + 0.0722f * rgba[i + 2];
}

TEST(BoxGpu, VillagerOnFlatGroundCastsAShadow) {
    HeadlessGl gl;
    if (!gl.error.empty()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << gl.error;
        GTEST_SKIP() << gl.error;
    }

    // A flat grass plain with its top voxels at y 10, so a figure stands at y 11.
    GameState game;
    for (int32_t x = 150; x < 234; ++x)
        for (int32_t z = 150; z < 234; ++z)
            for (int32_t y = 0; y <= 10; ++y) set_voxel(game.grid, x, y, z, VoxelType::Grass);
    game.time_of_day = 8.0f;  // a low sun throws a long shadow
    Villager v;
    v.id = 1;
    v.x = 192.0f;
    v.y = 11.0f;
    v.z = 192.0f;
    v.job = Job::Guard;
    v.skin_color[0] = v.skin_color[1] = v.skin_color[2] = 0.8f;
    game.villagers.push_back(v);

    // Where the head's shadow lands on the plain.
    const Vec3 sun = sun_light(game.time_of_day).direction;
    ASSERT_GT(sun.y, 0.1f);
    const float head_y = 11.0f + 1.46f * 2.15f;
    const float along = (head_y - 11.0f) / sun.y;
    const Vec3 shadow{192.0f - sun.x * along, 11.0f, 192.0f - sun.z * along};

    // Look at the shadow from the side away from the sun, so the figure stands behind it.
    OrbitCamera cam;
    cam.target = shadow;
    cam.yaw = std::atan2(-sun.x, -sun.z);
    cam.pitch = 0.7f;
    cam.distance = 40.0f;
    cam.fov_y = 40.0f;

    constexpr uint32_t W = 160, H = 120;
    auto renderer = renderer_new(SurfaceFormat::Rgba8UnormSrgb, W, H);
    ASSERT_TRUE(renderer);
    renderer->tilt_strength = 0.0f;
    const std::vector<uint8_t> with_figure = render_to_pixels(*renderer, cam, game);
    game.villagers.clear();
    const std::vector<uint8_t> without = render_to_pixels(*renderer, cam, game);
    ASSERT_EQ(with_figure.size(), size_t{W} * H * 4);
    ASSERT_EQ(without.size(), with_figure.size());

    // The camera targets the shadow point, so it lies at the picture's centre.
    const int px = W / 2, py = H / 2;
    const float lit = luminance(without, W, px, py);
    const float shaded = luminance(with_figure, W, px, py);
    EXPECT_GT(lit, 0.0f);
    EXPECT_LT(shaded, lit - 8.0f) << "lit " << lit << " shaded " << shaded;
    // Still the grass (green above red and blue), only darker: not the figure itself.
    const size_t i = (static_cast<size_t>(py) * W + px) * 4;
    EXPECT_GT(with_figure[i + 1], with_figure[i]);
    EXPECT_GT(with_figure[i + 1], with_figure[i + 2]);
    // Far from the figure and its shadow the ground is unchanged.
    EXPECT_NEAR(luminance(with_figure, W, 4, H - 4), luminance(without, W, 4, H - 4), 2.0f);
    renderer.reset();
}

}  // namespace
}  // namespace thornmere
