#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gpu_fixture.hpp"
#include "renderer/frame_uniform.hpp"
#include "renderer/renderer.hpp"
#include "renderer/screenshot.hpp"
#include "sim/game_state.hpp"
#include "slot_files.hpp"

// The sanitizer runtime's bookkeeping of dynamically loaded TLS blocks goes wrong with the GL
// driver loaded (the leak check at exit then crashes on a bogus block). Without that tracking
// those blocks are simply not scanned as roots, which can only add reports, never hide one.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace thornmere {
namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

Rgb pixel(const std::vector<uint8_t>& px, uint32_t width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
    return {px[i], px[i + 1], px[i + 2]};
}

float luminance(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// The post pass applied on the CPU to a flat colour (no blur needed on flat input).
Rgb post_process_flat(const float hdr[3], float u, float v) {
    float c[3] = {hdr[0], hdr[1], hdr[2]};
    const float luma = c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f;
    const float dx = u - 0.5f, dy = v - 0.5f;
    const float vignette = 1.0f - (dx * dx + dy * dy) * 0.24f;
    int out[3];
    for (int k = 0; k < 3; ++k) {
        float x = (luma + (c[k] - luma) * 1.14f) * vignette * 1.08f;
        x = std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f);
        const float s = x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
        out[k] = static_cast<int>(std::lround(s * 255.0f));
    }
    return {out[0], out[1], out[2]};
}

TEST(GpuFrame, EmptyWorldShowsSkyWithHudOnTop) {
    REQUIRE_GPU();
    const uint32_t w = 32, h = 24;
    auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, w, h);
    std::vector<uint8_t> hud(w * h * 4, 0);
    hud[0] = 255;  // top-left canvas pixel: opaque red
    hud[3] = 255;
    ASSERT_TRUE(upload_hud_canvas(*r, hud.data(), w, h));

    GameState game;  // an all-Air world: every chunk slot stays empty
    const OrbitCamera cam{{192.0f, 17.0f, 188.0f}, 0.72f, 0.68f, 82.0f, 32.0f};
    const std::vector<uint8_t> px = render_to_pixels(*r, cam, game);
    ASSERT_EQ(px.size(), w * h * 4u);
    EXPECT_FLOAT_EQ(r->time, 0.016f);
    for (int c = 0; c < 576; ++c) EXPECT_EQ(game.grid.chunk_dirty[c], 0) << c;

    const Rgb corner = pixel(px, w, 0, 0);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.g, 0);
    EXPECT_EQ(corner.b, 0);
    EXPECT_NE(pixel(px, w, 0, h - 1).r, 255);  // the HUD is not upside down

    const SunLight sun = sun_light(game.time_of_day);
    const float d = sun.daylight;
    const float sky[3] = {0.48f * d + 0.14f, 0.62f * d + 0.20f, 0.64f * d + 0.34f};
    for (auto [x, y] : {std::pair{16, 1}, std::pair{5, 20}, std::pair{31, 12}}) {
        const Rgb want = post_process_flat(sky, (x + 0.5f) / w, (y + 0.5f) / h);
        const Rgb got = pixel(px, w, x, y);
        EXPECT_NEAR(got.r, want.r, 2) << x << "," << y;
        EXPECT_NEAR(got.g, want.g, 2) << x << "," << y;
        EXPECT_NEAR(got.b, want.b, 2) << x << "," << y;
    }
    for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255) << i;
}

TEST(GpuFrame, LoneVoxelIsLitAndCastsShadowAwayFromTheSun) {
    REQUIRE_GPU();
    const uint32_t w = 128, h = 96;
    auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, w, h);
    r->tilt_strength = 0.0f;  // keep every probe sharp

    GameState game;
    const uint8_t stone = static_cast<uint8_t>(VoxelType::Stone);
    for (int z = 168; z < 208; ++z)
        for (int x = 172; x < 212; ++x) game.grid.voxels[voxel_index(x, 16, z)] = stone;
    game.grid.voxels[voxel_index(192, 22, 188)] = stone;
    game.time_of_day = 12.0f;

    const OrbitCamera cam{{192.0f, 17.0f, 188.0f}, 0.72f + 3.14159265f, 1.1f, 40.0f, 32.0f};
    const std::vector<uint8_t> px = render_to_pixels(*r, cam, game);
    const FrameUniform u = compute_frame_uniform(12.0f, cam, w, h, 0.0f, 0.0f);
    auto probe = [&](Vec3 p) {
        const Vec4 c = mat4_mul_vec4(u.view_proj, {p.x, p.y, p.z, 1.0f});
        const float sx = (c.x / c.w * 0.5f + 0.5f) * w;
        const float sy = (0.5f - c.y / c.w * 0.5f) * h;
        return pixel(px, w, static_cast<int>(sx), static_cast<int>(sy));
    };

    // Where the voxel's centre falls on the floor, following the sun's rays.
    const Vec3 s = sun_light(12.0f).direction;
    const float t = (22.5f - 17.0f) / s.y;
    const Vec3 shadow_at{192.5f - s.x * t, 17.0f, 188.5f - s.z * t};
    const Vec3 mirrored{192.5f + s.x * t + 3.0f, 17.0f, 188.5f + s.z * t - 3.0f};

    const float lit_floor = luminance(probe(mirrored));
    const float shadowed = luminance(probe(shadow_at));
    const float top = luminance(probe({192.5f, 23.0f, 188.5f}));
    // Tone mapping compresses the 0.3 shadow floor of the direct light to about 85 % here.
    EXPECT_LT(shadowed, lit_floor * 0.92f) << "shadow " << shadowed << " lit " << lit_floor;
    EXPECT_NEAR(top, lit_floor, 12.0f);  // the voxel's open top is lit like the open floor
    // The shadow lies on the side away from the sun, not toward it.
    const Vec3 sunward{192.5f + s.x * t, 17.0f, 188.5f + s.z * t};
    EXPECT_GT(luminance(probe(sunward)), shadowed * 1.08f) << luminance(probe(sunward));
}

TEST(GpuFrame, SmallRequestIsSavedAtSixteen) {
    REQUIRE_GPU();
    auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 8, 0);
    EXPECT_EQ(r->width, 16u);
    EXPECT_EQ(r->height, 16u);
    std::vector<uint8_t> canvas(8 * 0 * 4);
    EXPECT_FALSE(upload_hud_canvas(*r, canvas.data(), 8, 0));  // sizes differ: no HUD

    GameState game;
    const OrbitCamera cam{{192.0f, 17.0f, 188.0f}, 0.72f, 0.68f, 82.0f, 32.0f};
    const slot_files::ScratchDir dir("thornmere-gpu");
    const fs::path path = dir.path / "small.png";
    ASSERT_EQ(save_screenshot(*r, path.string(), cam, game), std::nullopt);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 26u);
    const uint8_t ihdr[] = {0, 0, 0, 16, 0, 0, 0, 16, 8, 6, 0};
    EXPECT_TRUE(std::equal(std::begin(ihdr), std::end(ihdr), bytes.begin() + 16));

    const auto err = save_screenshot(*r, "/nonexistent-dir-thornmere/shot.png", cam, game);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("os error 2"), std::string::npos) << *err;
}

TEST(GpuLimits, OversizedTargetsAreRefused) {
    REQUIRE_GPU();
    // The device keeps the default limits (8192 a side) even where the driver offers more.
    GLint max_tex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
    const auto max = std::min(static_cast<uint32_t>(max_tex), 8192u);
    EXPECT_EQ(check_target_size(0, 0), std::nullopt);
    EXPECT_EQ(check_target_size(1280, 720), std::nullopt);
    EXPECT_EQ(check_target_size(max, 16), std::nullopt);
    EXPECT_EQ(check_target_size(16, max), std::nullopt);
    for (auto [wd, ht] : {std::pair{max + 1, 16u}, std::pair{16u, max + 1}, std::pair{4294967295u, 720u},
                          std::pair{65536u, 65536u}}) {
        const auto problem = check_target_size(wd, ht);
        ASSERT_TRUE(problem.has_value()) << wd << "x" << ht;
        EXPECT_NE(problem->find("exceeds the GPU's largest target"), std::string::npos) << *problem;
    }
}

TEST(GpuFrame, ChunkSlotsFollowTheirVoxels) {
    REQUIRE_GPU();
    auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 16, 16);
    GameState game;
    std::fill(game.grid.chunk_dirty.begin(), game.grid.chunk_dirty.end(), 0);
    set_voxel(game.grid, 20, 30, 40, VoxelType::Stone);  // chunk (1, 2), index 49
    update_chunk_meshes(*r, game.grid);
    const ChunkMesh& slot = r->chunk_meshes[49];
    EXPECT_NE(slot.vertex_buffer, 0u);
    EXPECT_NE(slot.index_buffer, 0u);
    EXPECT_EQ(slot.index_count, 36u);
    EXPECT_EQ(game.grid.chunk_dirty[49], 0);

    // Emptied chunk: the slot is released and no longer drawn.
    set_voxel(game.grid, 20, 30, 40, VoxelType::Air);
    update_chunk_meshes(*r, game.grid);
    EXPECT_EQ(slot.vertex_buffer, 0u);
    EXPECT_EQ(slot.index_buffer, 0u);
    EXPECT_EQ(slot.index_count, 0u);
    for (const ChunkMesh& m : r->chunk_meshes) EXPECT_EQ(m.index_count, 0u);
}

class GpuFatal : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GpuFatal, GlErrorsShaderFailuresAndIncompleteTargetsEndTheProgram) {
    REQUIRE_GPU();
    EXPECT_EXIT(
        {
            install_gl_error_handler();
            glEnable(0xDEAD);
        },
        ::testing::ExitedWithCode(1), "GPU error: .*");
    EXPECT_EXIT(build_program("broken", ShaderSet::Scene, "vs_missing_entry", nullptr), ::testing::ExitedWithCode(1),
                "GPU shader: vs_missing_entry: .+");
    EXPECT_EXIT(
        {
            GLuint fbo = 0;
            glCreateFramebuffers(1, &fbo);
            check_framebuffer(fbo, "empty");
        },
        ::testing::ExitedWithCode(1), "GPU error: framebuffer \"empty\" is incomplete");
}

}  // namespace
}  // namespace thornmere
