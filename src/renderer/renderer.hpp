#pragma once
// The GPU side of the game on OpenGL 4.5: every long-lived GL object, the chunk-mesh cache
// and the three passes of a frame. Every function here needs the renderer's GL context to be
// current on the calling thread, and the Renderer must be destroyed while it still is.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "renderer/box_instance.hpp"
#include "renderer/chunk_mesher.hpp"
#include "renderer/shader_text.hpp"
#include "voxel_grid/orbit_camera.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

struct GameState;

enum class SurfaceFormat : uint8_t { Rgba8UnormSrgb, Bgra8UnormSrgb, Rgba8Unorm, Bgra8Unorm };

bool is_bgra(SurfaceFormat format);
bool is_srgb(SurfaceFormat format);

struct ChunkMesh {
    GLuint vertex_buffer = 0;  // "chunk_vb"
    GLuint index_buffer = 0;   // "chunk_ib", u32 indices
    uint32_t index_count = 0;
    // Where each face direction's indices start and how many there are (normal-id order).
    std::array<uint32_t, FACE_DIRECTIONS> group_first{};
    std::array<uint32_t, FACE_DIRECTIONS> group_count{};
    float min_y = 0.0f;  // the height band of the mesh's vertices
    float max_y = 0.0f;
};

// Wall-clock time of each pass of one frame, each bracketed by glFinish (for measuring only).
struct FramePassTimes {
    double shadow_ms = 0.0;
    double scene_ms = 0.0;
    double post_ms = 0.0;
};

// Fixed state applied when a pipeline is set: program, vertex layout, cull, depth, blend.
struct Pipeline {
    GLuint program = 0;
    GLuint vertex_array = 0;
    bool cull_back = false;
    bool depth_test = false;
    bool depth_write = false;
    GLenum depth_func = GL_ALWAYS;
    bool depth_bias = false;
    bool alpha_blend = false;
};

struct Renderer {
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    std::array<ChunkMesh, CHUNK_COUNT> chunk_meshes{};

    GLuint frame_uniform = 0;    // 224-byte FrameUniform
    GLuint palette_storage = 0;  // 256 x vec4
    GLuint shadow_map = 0;       // 2048 x 2048 depth
    GLuint shadow_fbo = 0;
    GLuint shadow_sampler = 0;
    GLuint linear_samp = 0;

    Pipeline voxel_shadow_pipe, box_shadow_pipe, voxel_pipe, box_opaque_pipe, box_alpha_pipe, post_pipe, hud_pipe;

    // Size targets (replaced together on resize).
    GLuint hdr_scene = 0;
    GLuint main_depth = 0;
    GLuint hdr_fbo = 0;
    GLuint hud_rgba = 0;

    GLuint unit_cube_vb = 0;
    GLuint unit_cube_ib = 0;

    BoxLists box_lists;  // reused across frames for their storage

    SurfaceFormat surface_format = SurfaceFormat::Rgba8UnormSrgb;
    uint32_t width = 16;
    uint32_t height = 16;
    float tilt_strength = 5.5f;
    float time = 0.0f;

    // Chunk slots outside a pass's volume and face directions turned away from its eye are
    // not drawn; turning this off draws every slot whole, in index order, with the same pixels.
    bool cull_chunks = true;
    // When set, render_frame waits for each pass and stores its time here.
    FramePassTimes* pass_times = nullptr;
    std::vector<uint32_t> chunk_draw_list;  // reused across frames for its storage
};

// Target sides are raised to at least 16.
constexpr uint32_t clamp_target_side(uint32_t n) { return n < 16u ? 16u : n; }

// Checks a requested picture size against the device's texture limit (8192 a side), the GL
// limits and the 32-bit byte counts of the canvas, the targets and the read-back. Returns a
// description of the first problem.
std::optional<std::string> check_target_size(uint32_t width, uint32_t height);

// Builds the renderer. Installs the fatal GL error handler; needs a current GL 4.5 context.
std::unique_ptr<Renderer> renderer_new(SurfaceFormat surface_format, uint32_t width, uint32_t height);

// Replaces the window-size targets. `width` and `height` are already clamped.
void create_size_targets(Renderer& renderer, uint32_t width, uint32_t height);

// Copies a width x height RGBA8 canvas (top row first) into the HUD texture when its byte
// count equals the renderer's target byte count; otherwise writes nothing and returns false.
bool upload_hud_canvas(Renderer& renderer, const uint8_t* pixels, uint32_t width, uint32_t height);

// Draws one frame into `target_fbo` (0 = the window), whose size is the renderer's.
void render_frame(Renderer& renderer, GLuint target_fbo, const OrbitCamera& camera, GameState& game,
                  const PlacementPreview* preview, float dt);

// Re-meshes every dirty chunk and clears its flag. Many dirty chunks (a new world) are meshed
// on all cores; the GL uploads stay on the calling thread.
void update_chunk_meshes(Renderer& renderer, VoxelGrid& grid);

// Makes GL errors reported through the debug output fatal, with the GL message.
void install_gl_error_handler();

// Compiles and links one program from the shared shader text; a compile or link failure is
// fatal with the GL message. No fragment entry makes a depth-only program.
GLuint build_program(const char* label, ShaderSet set, const char* vertex_entry, const char* fragment_entry);

// Fatal unless the framebuffer is complete.
void check_framebuffer(GLuint fbo, const char* label);

}  // namespace thornmere
