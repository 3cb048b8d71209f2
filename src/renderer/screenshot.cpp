/*
 * Renders one frame into a temporary colour texture whose sRGB-ness follows the surface format,
 * copies it with glReadPixels into a mappable pixel-pack buffer, and converts the mapped rows into
 * tight top-down RGBA. Every GL object created here is deleted before returning, and the read
 * framebuffer and pack-buffer bindings are reset to 0. save_screenshot hands those pixels to the
 * PNG writer and reports an empty result as an error.
 */
#include "renderer/screenshot.hpp"

#include <vector>

#include "renderer/fatal.hpp"
#include "renderer/png_writer.hpp"

namespace thornmere {

std::vector<uint8_t> render_to_pixels(Renderer& r, const OrbitCamera& camera, GameState& game) {
    const auto w = static_cast<GLsizei>(r.width);
    const auto h = static_cast<GLsizei>(r.height);
    GLuint target = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    // GL has no BGRA storage format; a BGRA surface is served by reading the pixels as BGRA.
    glTextureStorage2D(target, 1, is_srgb(r.surface_format) ? GL_SRGB8_ALPHA8 : GL_RGBA8, w, h);
    glObjectLabel(GL_TEXTURE, target, -1, "shot_target");
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
    glNamedFramebufferDrawBuffer(fbo, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
    check_framebuffer(fbo, "shot_target");

    render_frame(r, fbo, camera, game, nullptr, 0.016f);

    const uint64_t bytes_per_row = screenshot_bytes_per_row(r.width);
    // The product is taken in 64 bits and is narrowed to GLsizeiptr only where it is passed to GL.
    const uint64_t size = bytes_per_row * r.height;
    GLuint readback = 0;
    glCreateBuffers(1, &readback);
    glNamedBufferStorage(readback, static_cast<GLsizeiptr>(size), nullptr, GL_MAP_READ_BIT);
    glObjectLabel(GL_BUFFER, readback, -1, "shot_readback");

    // Read the stored bytes as they are: with sRGB writes enabled GL may decode on reading.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, readback);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL counts the pack row length in pixels, not bytes, so with 4-byte pixels bytes_per_row / 4
    // makes each row advance by bytes_per_row; 1024 bytes per row gives 256.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(bytes_per_row / 4));
    // With a pixel-pack buffer bound, the last argument is a byte offset into that buffer, so the
    // pixels land in readback and not in client memory.
    glReadPixels(0, 0, w, h, is_bgra(r.surface_format) ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glEnable(GL_FRAMEBUFFER_SRGB);

    std::vector<uint8_t> pixels;
    // Mapping for reading makes GL complete the pending read first; a null mapping leaves pixels
    // empty.
    const void* mapped = glMapNamedBufferRange(readback, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    if (mapped) {
        // GL rows run bottom-up; the picture runs top-down.
        pixels = convert_readback_rows(static_cast<const uint8_t*>(mapped), bytes_per_row, r.width, r.height,
                                       is_bgra(r.surface_format), true);
        glUnmapNamedBuffer(readback);
    }
    glDeleteBuffers(1, &readback);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    return pixels;
}

std::optional<std::string> save_screenshot(Renderer& r, const std::string& path, const OrbitCamera& camera,
                                           GameState& game) {
    const std::vector<uint8_t> pixels = render_to_pixels(r, camera, game);
    if (pixels.empty()) return std::string("the read-back buffer could not be mapped");
    return write_png_file(path, pixels.data(), r.width, r.height);
}

}  // namespace thornmere
