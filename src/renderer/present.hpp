#pragma once
// The window's presentation target: the frame is drawn into an off-screen sRGB texture like
// the screenshot's, then copied once to the window's framebuffer, so both show the same bytes.

#include <cstdint>
#include <vector>

#include <epoxy/gl.h>

#include "renderer/renderer.hpp"

namespace thornmere {

// The texture a frame is drawn into and the framebuffer that holds it.
struct PresentTarget {
    GLuint texture = 0;
    GLuint fbo = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    SurfaceFormat format = SurfaceFormat::Rgba8UnormSrgb;
};

// The formats a window's target can take on this context, in order of listing: a GL texture
// format is offered when it is fully renderable. GL has no BGRA storage, so only RGBA forms.
std::vector<SurfaceFormat> window_target_formats();

// Replaces `target`'s texture and framebuffer with ones of the given size and format.
void resize_present_target(PresentTarget& target, SurfaceFormat format, uint32_t width, uint32_t height);

// Deletes the GL objects; needs the context that made them to be current.
void release_present_target(PresentTarget& target);

// Copies the target's bytes to the default framebuffer's back buffer so that they fill a
// drawable of the given size. A target drawn for that size is copied unchanged (a side below
// the targets' 16-pixel minimum shows the target's first pixels); a target drawn before the
// window changed size is scaled onto it.
void blit_to_window(const PresentTarget& target, uint32_t drawable_width, uint32_t drawable_height);

}  // namespace thornmere
