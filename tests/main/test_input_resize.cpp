// Resizing: ignored before start-up or while minimised; otherwise the renderer's targets
// follow at 16 pixels or more and the HUD canvas follows the window exactly.

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "input_fixture.hpp"
#include "renderer/renderer.hpp"

namespace thornmere {
namespace {

using namespace testing_input;

TEST(InputResize, IgnoredWithoutSurfaceOrWhenMinimised) {
    AppState app = flat_app();
    Driver drive(app);
    app.surface_config = SurfaceConfig{};
    drive(ResizedEvent{800, 600});  // no surface and no renderer yet
    EXPECT_EQ(app.surface_config->width, 16u);
    EXPECT_EQ(app.hud.width, 1280);
    EXPECT_EQ(app.hud.height, 720);
    drive(ResizedEvent{0, 600});
    drive(ResizedEvent{800, 0});
    EXPECT_EQ(app.hud.width, 1280);
}

TEST(InputResize, TargetsAtLeastSixteenCanvasExact) {
    REQUIRE_GPU();
    auto renderer = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 64, 48);
    HudCanvas hud = hud_canvas_blank(64, 48);

    resize_size_targets(*renderer, hud, 10, 600);
    EXPECT_EQ(renderer->width, 16u);
    EXPECT_EQ(renderer->height, 600u);
    EXPECT_NE(renderer->hdr_scene, 0u);
    GLint tex_w = 0;
    glGetTextureLevelParameteriv(renderer->hud_rgba, 0, GL_TEXTURE_WIDTH, &tex_w);
    EXPECT_EQ(tex_w, 16);
    EXPECT_EQ(hud.width, 10);
    EXPECT_EQ(hud.height, 600);
    EXPECT_EQ(hud.pixels.size(), 10u * 600u * 4u);
    // The sizes disagree, so the frame would skip the HUD upload.
    EXPECT_FALSE(upload_hud_canvas(*renderer, hud.pixels.data(), 10, 600));

    // Same clamped size: the targets are kept; only the canvas changes.
    const GLuint scene = renderer->hdr_scene;
    resize_size_targets(*renderer, hud, 12, 600);
    EXPECT_EQ(renderer->hdr_scene, scene);
    EXPECT_EQ(hud.width, 12);

    resize_size_targets(*renderer, hud, 300, 200);
    EXPECT_EQ(renderer->width, 300u);
    EXPECT_EQ(renderer->height, 200u);
    EXPECT_EQ(hud.pixels.size(), 300u * 200u * 4u);
    EXPECT_TRUE(upload_hud_canvas(*renderer, hud.pixels.data(), 300, 200));
}

}  // namespace
}  // namespace thornmere
