// The least a headless screenshot process can do, as the floor under the real one: start,
// open the GPU, clear a 1280 x 720 target, read it back and write it as PNG, exit.
// Usage: thornmere_shot_floor out.png

#include <epoxy/gl.h>

#include <cstdio>
#include <vector>

#include "main/egl_context.hpp"
#include "renderer/png_writer.hpp"

int main(int argc, char** argv) {
    using namespace thornmere;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    constexpr uint32_t W = 1280, H = 720;
    GpuResult gpu = open_headless_gpu();
    if (!gpu.device) {
        std::fprintf(stderr, "%s: %s\n", gpu.step.c_str(), gpu.error.c_str());
        return 1;
    }
    GLuint tex = 0, fbo = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &tex);
    glTextureStorage2D(tex, 1, GL_RGBA8, W, H);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, W, H);
    glClearColor(0.45f, 0.62f, 0.85f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint64_t pitch = screenshot_bytes_per_row(W);
    std::vector<uint8_t> readback(pitch * H);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, readback.data());
    const std::vector<uint8_t> px = convert_readback_rows(readback.data(), pitch, W, H, false, true);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    if (auto err = write_png_file(argv[1], px.data(), W, H)) {
        std::fprintf(stderr, "save screenshot: %s\n", err->c_str());
        return 1;
    }
    return 0;
}
