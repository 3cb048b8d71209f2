#include "renderer/present.hpp"

namespace thornmere {

namespace {

GLenum storage_format(SurfaceFormat format) { return is_srgb(format) ? GL_SRGB8_ALPHA8 : GL_RGBA8; }

bool fully_renderable(GLenum internal_format) {
    GLint supported = GL_FALSE;
    glGetInternalformativ(GL_TEXTURE_2D, internal_format, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
    if (supported != GL_TRUE) return false;
    GLint renderable = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, internal_format, GL_FRAMEBUFFER_RENDERABLE, 1, &renderable);
    return renderable == GL_FULL_SUPPORT;
}

}  // namespace

std::vector<SurfaceFormat> window_target_formats() {
    std::vector<SurfaceFormat> formats;
    if (fully_renderable(GL_SRGB8_ALPHA8)) formats.push_back(SurfaceFormat::Rgba8UnormSrgb);
    if (fully_renderable(GL_RGBA8)) formats.push_back(SurfaceFormat::Rgba8Unorm);
    return formats;
}

void release_present_target(PresentTarget& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.texture) glDeleteTextures(1, &t.texture);
    t.fbo = 0;
    t.texture = 0;
    t.width = 0;
    t.height = 0;
}

void resize_present_target(PresentTarget& t, SurfaceFormat format, uint32_t width, uint32_t height) {
    release_present_target(t);
    glCreateTextures(GL_TEXTURE_2D, 1, &t.texture);
    glTextureStorage2D(t.texture, 1, storage_format(format), static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
    glObjectLabel(GL_TEXTURE, t.texture, -1, "surface_texture");
    glCreateFramebuffers(1, &t.fbo);
    glNamedFramebufferTexture(t.fbo, GL_COLOR_ATTACHMENT0, t.texture, 0);
    glNamedFramebufferDrawBuffer(t.fbo, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferReadBuffer(t.fbo, GL_COLOR_ATTACHMENT0);
    glObjectLabel(GL_FRAMEBUFFER, t.fbo, -1, "surface_texture");
    check_framebuffer(t.fbo, "surface_texture");
    t.width = width;
    t.height = height;
    t.format = format;
}

void blit_to_window(const PresentTarget& t, uint32_t drawable_width, uint32_t drawable_height) {
    if (!t.fbo) return;
    // How much of the target one side shows: all of it, scaled, unless it was drawn for this side.
    const auto shown = [](uint32_t target, uint32_t drawable) {
        return static_cast<GLint>(clamp_target_side(drawable) == target ? drawable : target);
    };
    const GLint w = shown(t.width, drawable_width);
    const GLint h = shown(t.height, drawable_height);
    const auto th = static_cast<GLint>(t.height);
    // With sRGB conversion on, the copy would decode the stored bytes on reading; off, the
    // window receives exactly the bytes a screenshot reads back. GL rows run bottom-up: the
    // picture's top rows are the target's last.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glBlitNamedFramebuffer(t.fbo, 0, 0, th - h, w, th, 0, 0, static_cast<GLint>(drawable_width),
                           static_cast<GLint>(drawable_height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glEnable(GL_FRAMEBUFFER_SRGB);
}

}  // namespace thornmere
