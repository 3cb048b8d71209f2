/*
 * Builds every GL object the game draws with and records one frame in three passes: a depth-only
 * shadow pass from the sun into a square depth texture, a scene pass into a half-float colour
 * target with its own depth, and a full-screen tone-mapping pass followed by the HUD into the
 * framebuffer the caller passes. All handles live in the Renderer, which renderer_new fills and
 * the destructor empties, both with the creating GL context current. Each frame starts by
 * remeshing the voxel chunks the grid flagged dirty, storing every slot's indices grouped by face
 * direction so culling can submit only the groups that can be seen. create_size_targets must run
 * again whenever the render size changes, after the caller has stored the new size in the
 * Renderer.
 */
#include "renderer/renderer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "renderer/chunk_culling.hpp"
#include "renderer/chunk_mesher.hpp"
#include "renderer/fatal.hpp"
#include "renderer/frame_uniform.hpp"
#include "renderer/palette.hpp"
#include "renderer/shader_text.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

namespace {

// Used both for the shadow texture's storage and for the shadow pass's viewport, so the two always
// agree.
constexpr GLsizei kShadowMapSize = 2048;
// The device is opened with the default limits only, whatever the driver could do more:
// 2-D textures up to 8192 pixels a side.
constexpr uint64_t kDeviceMaxTextureSide = 8192;

// A length of -1 tells GL the label is a null-terminated string.
void label(GLenum type, GLuint name, const char* text) { glObjectLabel(type, name, -1, text); }

// Only error-type debug messages are fatal; performance, portability and other messages are
// ignored. A null message text still yields a readable report.
void GLAPIENTRY on_gl_debug_message(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                                    const void*) {
    if (type == GL_DEBUG_TYPE_ERROR) fatal("GPU error", message ? message : "unknown GL error");
}

// The compiler's or linker's message for a shader or program object.
template <class GetIv, class GetLog>
std::string info_log(GLuint object, GetIv get_iv, GetLog get_log) {
    // The reported length counts the terminating null, and is 0 when there is no log.
    GLint len = 0;
    get_iv(object, GL_INFO_LOG_LENGTH, &len);
    // At least one byte, so data() points to writable storage even for an empty log.
    std::string log(static_cast<size_t>(len > 1 ? len : 1), '\0');
    get_log(object, len, nullptr, log.data());
    // Rebuilding from c_str() stops at the first null and drops the terminator: a reported length
    // of 12 gives a 12-byte buffer and an 11-character result.
    return log.c_str();
}

// Compiles one stage and returns the shader object for the caller to attach and later delete; a
// compile failure is reported through fatal with the entry point name in front of the compiler's
// log.
GLuint compile_stage(GLenum kind, const std::string& source, const char* entry) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) fatal("GPU shader", std::string(entry) + ": " + info_log(shader, glGetShaderiv, glGetShaderInfoLog));
    return shader;
}

}  // namespace

// One GL program per pipeline, each compiled from the shared text with its own prologue.
GLuint build_program(const char* label_text, ShaderSet set, const char* vertex_entry, const char* fragment_entry) {
    // A null fragment_entry builds a vertex-only program, which is how the depth-only shadow
    // pipelines are made. A link failure goes to fatal prefixed with the label.
    GLuint program = glCreateProgram();
    GLuint vs = compile_stage(GL_VERTEX_SHADER, build_stage_source(ShaderStage::Vertex, set, vertex_entry),
                              vertex_entry);
    glAttachShader(program, vs);
    GLuint fs = 0;
    if (fragment_entry) {
        fs = compile_stage(GL_FRAGMENT_SHADER, build_stage_source(ShaderStage::Fragment, set, fragment_entry),
                           fragment_entry);
        glAttachShader(program, fs);
    }
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        fatal("GPU shader", std::string(label_text) + ": " + info_log(program, glGetProgramiv, glGetProgramInfoLog));
    }
    // Once linked, the program keeps its code, so the shader objects can be detached and freed
    // straight away.
    glDetachShader(program, vs);
    glDeleteShader(vs);
    if (fs) {
        glDetachShader(program, fs);
        glDeleteShader(fs);
    }
    label(GL_PROGRAM, program, label_text);
    return program;
}

namespace {

// None is for passes that draw a full-screen triangle with no vertex attributes at all.
enum class VertexLayout { Voxel, Box, None };

GLuint make_vertex_array(VertexLayout layout) {
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    if (layout == VertexLayout::Voxel) {
        // Binding 0 carries the chunk vertices: a vec3 position at byte 0 and a packed word at
        // byte 12; the stride comes from sizeof(ChunkVertex) when draw_chunks binds the buffer.
        glEnableVertexArrayAttrib(vao, 0);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        // The packed word must stay an integer: a float attribute would round it.
        glEnableVertexArrayAttrib(vao, 1);
        glVertexArrayAttribIFormat(vao, 1, 1, GL_UNSIGNED_INT, 12);
        glVertexArrayAttribBinding(vao, 1, 0);
    } else if (layout == VertexLayout::Box) {
        // Binding 0 carries the unit cube: position at byte 0 and normal at byte 12, matching the
        // 24-byte vertex written by build_unit_cube.
        for (GLuint a = 0; a < 2; ++a) {
            glEnableVertexArrayAttrib(vao, a);
            glVertexArrayAttribFormat(vao, a, 3, GL_FLOAT, GL_FALSE, a * 12);
            glVertexArrayAttribBinding(vao, a, 0);
        }
        // Binding 1 carries per-box data as three vec4 attributes at bytes 0, 16 and 32; its
        // stride comes from sizeof(BoxInstIn) in draw_boxes.
        for (GLuint a = 2; a < 5; ++a) {
            glEnableVertexArrayAttrib(vao, a);
            glVertexArrayAttribFormat(vao, a, 4, GL_FLOAT, GL_FALSE, (a - 2) * 16);
            glVertexArrayAttribBinding(vao, a, 1);
        }
        // A divisor of 1 makes binding 1 advance once per instance instead of once per vertex.
        glVertexArrayBindingDivisor(vao, 1, 1);
    }
    return vao;
}

// The render state flags keep Pipeline's defaults here; renderer_new sets them after creation.
Pipeline make_pipeline(const char* label_text, ShaderSet set, const char* vs, const char* fs, VertexLayout layout) {
    Pipeline p;
    p.program = build_program(label_text, set, vs, fs);
    p.vertex_array = make_vertex_array(layout);
    label(GL_VERTEX_ARRAY, p.vertex_array, label_text);
    return p;
}

// Every state it manages is set in both directions, enabled or disabled, so nothing the previous
// pipeline left behind carries over.
void apply_pipeline(const Pipeline& p) {
    glUseProgram(p.program);
    glBindVertexArray(p.vertex_array);
    if (p.cull_back) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (p.depth_test) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(p.depth_func);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Also governs depth clears, which is why render_frame re-enables the depth mask before
    // clearing.
    glDepthMask(p.depth_write ? GL_TRUE : GL_FALSE);
    if (p.depth_bias) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes shadow casters' depth slightly away from the light so a surface does not shadow
        // itself.
        glPolygonOffset(1.5f, 2.0f);  // slope scale 1.5, constant 2
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (p.alpha_blend) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Colour is blended by source alpha; the stored alpha becomes src + dst × (1 − srcA).
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

// Resetting to a default Pipeline zeroes the handles, so a second call deletes nothing.
void delete_pipeline(Pipeline& p) {
    if (p.program) glDeleteProgram(p.program);
    if (p.vertex_array) glDeleteVertexArrays(1, &p.vertex_array);
    p = Pipeline{};
}

// Clamp-to-edge on all three axes and linear filtering. Textures made by make_texture have one
// level, so the mipmap minification filter only ever reads level 0. The comparison form returns
// whether the reference depth is less than or equal to the stored depth, for shadow tests.
GLuint make_sampler(const char* label_text, bool comparison) {
    GLuint s = 0;
    glCreateSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, 32.0f);
    if (comparison) {
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    label(GL_SAMPLER, s, label_text);
    return s;
}

// Immutable storage with a single mip level: a different size or format needs a new texture.
GLuint make_texture(const char* label_text, GLenum format, GLsizei w, GLsizei h) {
    GLuint t = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &t);
    glTextureStorage2D(t, 1, format, w, h);
    label(GL_TEXTURE, t, label_text);
    return t;
}

// Immutable storage; with flags 0 the contents can only be set at creation, which is why
// frame_uniform alone is created with GL_DYNAMIC_STORAGE_BIT.
GLuint make_buffer(const char* label_text, GLsizeiptr size, const void* data, GLbitfield flags) {
    GLuint b = 0;
    glCreateBuffers(1, &b);
    glNamedBufferStorage(b, size, data, flags);
    label(GL_BUFFER, b, label_text);
    return b;
}

// Each delete helper zeroes the handle, so repeated calls and a destructor running on a partly
// built renderer delete nothing twice.
void delete_buffer(GLuint& b) {
    if (b) glDeleteBuffers(1, &b);
    b = 0;
}
void delete_texture(GLuint& t) {
    if (t) glDeleteTextures(1, &t);
    t = 0;
}
void delete_framebuffer(GLuint& f) {
    if (f) glDeleteFramebuffers(1, &f);
    f = 0;
}

// 24 vertices, 4 per face so every face keeps its own flat normal, and 36 indices, the count
// draw_boxes draws. For all six faces the cross product of the first two edges equals the face
// normal, so every face winds counter-clockwise seen from outside, which the back-face culling
// with CCW front faces needs.
void build_unit_cube(Renderer& r) {
    struct V {
        float pos[3];
        float nrm[3];
    };
    const float n[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    const float c[6][4][3] = {
        {{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}},
        {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}},
        {{0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}},
        {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
        {{0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}},
    };
    std::vector<V> verts;
    std::vector<uint16_t> idx;
    for (int f = 0; f < 6; ++f) {
        const uint16_t b = static_cast<uint16_t>(verts.size());
        for (int k = 0; k < 4; ++k) verts.push_back({{c[f][k][0], c[f][k][1], c[f][k][2]}, {n[f][0], n[f][1], n[f][2]}});
        for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)}) idx.push_back(i);
    }
    // The 24-byte stride is also hard-coded in draw_boxes and in the Box layout's attribute
    // offsets 0 and 12.
    static_assert(sizeof(V) == 24);
    r.unit_cube_vb = make_buffer("unit_cube_vb", static_cast<GLsizeiptr>(verts.size() * sizeof(V)), verts.data(), 0);
    // Two bytes per index, matching GL_UNSIGNED_SHORT in draw_boxes.
    r.unit_cube_ib = make_buffer("unit_cube_ib", static_cast<GLsizeiptr>(idx.size() * 2), idx.data(), 0);
}

void release_chunk(ChunkMesh& m) {
    delete_buffer(m.vertex_buffer);
    delete_buffer(m.index_buffer);
    m = ChunkMesh{};
}

// The binding slots used by these binders must agree with those the shader text declares: uniform
// 0, storage 1 and texture unit 2 for the scene, unit 0 and uniform 2 for post.
void bind_scene_bg(const Renderer& r) {
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, r.frame_uniform);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, r.palette_storage);
    glBindTextureUnit(2, r.shadow_map);
    glBindSampler(2, r.shadow_sampler);
}

void bind_shadow_pass_bg(const Renderer& r) {
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, r.frame_uniform);
    // The shadow map is the pass's target: keep it off every texture unit meanwhile.
    glBindTextureUnit(2, 0);
}

void bind_post_bg(const Renderer& r) {
    glBindTextureUnit(0, r.hdr_scene);
    glBindSampler(0, r.linear_samp);
    glBindBufferBase(GL_UNIFORM_BUFFER, 2, r.frame_uniform);
}

void bind_hud_bg(const Renderer& r) {
    glBindTextureUnit(0, r.hud_rgba);
    glBindSampler(0, r.linear_samp);
}

// Slots are laid out row by row: column = slot % CHUNKS_PER_ROW and row = slot / CHUNKS_PER_ROW,
// each times CHUNK_SIZE (% and * group left to right). With 16 per row and size 32 as example
// values, slot 35 gives column 3 and row 2, a box spanning x 96..128 and z 64..96, with its height
// taken from the mesh's min_y and max_y.
ChunkBox chunk_box(size_t slot, const ChunkMesh& m) {
    const auto cx = static_cast<float>(slot % CHUNKS_PER_ROW * CHUNK_SIZE);
    const auto cz = static_cast<float>(slot / CHUNKS_PER_ROW * CHUNK_SIZE);
    return {{cx, m.min_y, cz}, {cx + CHUNK_SIZE, m.max_y, cz + CHUNK_SIZE}};
}

// Draws the direction groups in `groups` of one slot; neighbouring groups share one range.
void draw_chunk_groups(const ChunkMesh& m, uint32_t groups) {
    // groups holds one bit per face direction; with every bit set the whole index buffer goes out
    // in one call.
    if (groups == ALL_FACE_GROUPS) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.index_count), GL_UNSIGNED_INT, nullptr);
        return;
    }
    GLsizei counts[FACE_DIRECTIONS];
    const void* offsets[FACE_DIRECTIONS];
    GLsizei runs = 0;
    // No valid end yet, so the first selected group always starts a new run.
    uint32_t run_end = ~0u;
    for (int g = 0; g < FACE_DIRECTIONS; ++g) {
        // A group with no indices is skipped without touching run_end; it has zero length, so the
        // group after it still joins the run.
        if (!(groups >> g & 1u) || m.group_count[g] == 0) continue;
        if (runs > 0 && m.group_first[g] == run_end) {  // extends the run before it
            counts[runs - 1] += static_cast<GLsizei>(m.group_count[g]);
        } else {
            counts[runs] = static_cast<GLsizei>(m.group_count[g]);
            // The offset is in bytes: first index × 4 for 32-bit indices.
            offsets[runs] = reinterpret_cast<const void*>(static_cast<uintptr_t>(m.group_first[g]) * sizeof(uint32_t));
            ++runs;
        }
        // Example: firsts 0, 6, 18, 24 and counts 6, 12, 6, 30 with bits 0, 1 and 3 set give a run
        // of 18 indices at byte 0 and a run of 30 at byte 96. That makes two runs and one
        // glMultiDrawElements call.
        run_end = m.group_first[g] + m.group_count[g];
    }
    // No selected group with indices means no draw call.
    if (runs == 1) {
        glDrawElements(GL_TRIANGLES, counts[0], GL_UNSIGNED_INT, offsets[0]);
    } else if (runs > 1) {
        glMultiDrawElements(GL_TRIANGLES, counts, GL_UNSIGNED_INT, offsets, runs);
    }
}

enum class ChunkPass { Shadow, Scene };

// The slots a pass draws, in drawing order. Without culling: every filled slot, in index
// order. With it: the slots inside the pass's volume, and for the scene nearest first, so the
// depth test rejects hidden fragments before they are shaded.
void list_chunks(Renderer& r, ChunkPass pass, const FrameUniform& u) {
    // The list is kept in the Renderer and cleared on each call, so the capacity it has grown to
    // is reused from frame to frame.
    std::vector<uint32_t>& list = r.chunk_draw_list;
    list.clear();
    const Mat4& clip = pass == ChunkPass::Shadow ? u.light_vp : u.view_proj;
    const Vec3 sun{u.sun_dir[0], u.sun_dir[1], u.sun_dir[2]};
    for (uint32_t i = 0; i < CHUNK_COUNT; ++i) {
        const ChunkMesh& m = r.chunk_meshes[i];
        // A slot missing either buffer has no geometry, for example one that meshed to zero quads.
        if (!m.vertex_buffer || !m.index_buffer) continue;
        if (r.cull_chunks) {
            const ChunkBox box = chunk_box(i, m);
            if (box_outside_clip(clip, box)) continue;
            // The shadow pass also drops boxes that shadow_outside_view reports for the camera's
            // view and the sun direction.
            if (pass == ChunkPass::Shadow && shadow_outside_view(u.view_proj, box, sun)) continue;
        }
        list.push_back(i);
    }
    if (!r.cull_chunks || pass == ChunkPass::Shadow) return;
    // The shadow pass writes depth only, and its result does not depend on the order.
    // Scene: a pixel keeps the first of equally deep fragments, and two chunks' faces never
    // coincide, so the order changes no pixel either.
    const Vec3 eye{u.cam_pos[0], u.cam_pos[1], u.cam_pos[2]};
    // Squared distance from the camera to the box centre. Square roots are not needed because only
    // the order matters.
    auto distance2 = [&](uint32_t i) {
        const ChunkBox b = chunk_box(i, r.chunk_meshes[i]);
        const Vec3 d = eye - (b.min + b.max) * 0.5f;
        return dot(d, d);
    };
    std::vector<std::pair<float, uint32_t>> keyed;
    keyed.reserve(list.size());
    for (uint32_t i : list) keyed.emplace_back(distance2(i), i);
    // Pairs sort by distance and then by slot index, so equal distances still give a fixed order.
    std::sort(keyed.begin(), keyed.end());
    for (size_t k = 0; k < keyed.size(); ++k) list[k] = keyed[k].second;
}

// Both voxel pipelines cull back faces, so a direction group turned away from the pass's eye
// would be rasterised to nothing: it is not submitted.
void draw_chunks(Renderer& r, const Pipeline& p, ChunkPass pass, const FrameUniform& u) {
    // Group selection applies only when culling is on and the pipeline culls back faces. The
    // shadow pass uses one mask from the sun direction for every chunk; the scene computes a mask
    // per chunk from the camera position and the chunk's box.
    list_chunks(r, pass, u);
    const Vec3 eye{u.cam_pos[0], u.cam_pos[1], u.cam_pos[2]};
    const Vec3 sun{u.sun_dir[0], u.sun_dir[1], u.sun_dir[2]};
    const uint32_t shadow_groups = groups_facing_direction(sun);
    for (uint32_t i : r.chunk_draw_list) {
        const ChunkMesh& m = r.chunk_meshes[i];
        uint32_t groups = ALL_FACE_GROUPS;
        if (r.cull_chunks && p.cull_back) {
            groups = pass == ChunkPass::Shadow ? shadow_groups : groups_facing_point(eye, chunk_box(i, m));
        }
        // Buffers are re-pointed on the pipeline's own vertex array for each chunk; the stride
        // sizeof(ChunkVertex) must match the Voxel layout's offsets 0 and 12.
        glVertexArrayVertexBuffer(p.vertex_array, 0, m.vertex_buffer, 0, sizeof(ChunkVertex));
        glVertexArrayElementBuffer(p.vertex_array, m.index_buffer);
        draw_chunk_groups(m, groups);
    }
}

// 36 indices are the cube's 6 faces × 2 triangles × 3 corners; count boxes are drawn as instances
// from binding 1.
void draw_boxes(const Renderer& r, const Pipeline& p, GLuint instances, size_t count) {
    glVertexArrayVertexBuffer(p.vertex_array, 0, r.unit_cube_vb, 0, 24);
    glVertexArrayVertexBuffer(p.vertex_array, 1, instances, 0, sizeof(BoxInstIn));
    glVertexArrayElementBuffer(p.vertex_array, r.unit_cube_ib);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(count));
}

GLint gl_int(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

}  // namespace

// The BGRA forms can be named even though window_target_formats offers only RGBA ones.
bool is_bgra(SurfaceFormat f) { return f == SurfaceFormat::Bgra8UnormSrgb || f == SurfaceFormat::Bgra8Unorm; }
bool is_srgb(SurfaceFormat f) { return f == SurfaceFormat::Rgba8UnormSrgb || f == SurfaceFormat::Bgra8UnormSrgb; }

// Must precede the other GL setup so that any error in creation calls stops the program at the
// faulting call.
void install_gl_error_handler() {
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous, so the message arrives inside the call that caused it.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(on_gl_debug_message, nullptr);
}

void check_framebuffer(GLuint fbo, const char* label_text) {
    const GLenum status = glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // snprintf truncates a long label rather than overrunning the 96 bytes.
        char buf[96];
        std::snprintf(buf, sizeof buf, "framebuffer \"%s\" is incomplete (status 0x%04X)", label_text, status);
        fatal("GPU error", buf);
    }
}

// Returns an error text or nothing. The GPU limits are checked against the clamped sides, while
// the canvas size uses the raw width and height.
std::optional<std::string> check_target_size(uint32_t width, uint32_t height) {
    const uint64_t w = clamp_target_side(width);
    const uint64_t h = clamp_target_side(height);
    const uint64_t max_tex = static_cast<uint64_t>(gl_int(GL_MAX_TEXTURE_SIZE));
    GLint viewport[2] = {0, 0};
    // GL_MAX_VIEWPORT_DIMS writes two values, width then height.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const uint64_t max_fb_w = static_cast<uint64_t>(gl_int(GL_MAX_FRAMEBUFFER_WIDTH));
    const uint64_t max_fb_h = static_cast<uint64_t>(gl_int(GL_MAX_FRAMEBUFFER_HEIGHT));
    // Each side's limit is the smallest of the device's 8192, the texture limit, the viewport
    // limit and the framebuffer limit for that side.
    const uint64_t limit_w = std::min({kDeviceMaxTextureSide, max_tex, static_cast<uint64_t>(viewport[0]), max_fb_w});
    const uint64_t limit_h = std::min({kDeviceMaxTextureSide, max_tex, static_cast<uint64_t>(viewport[1]), max_fb_h});
    char buf[160];
    if (w > limit_w || h > limit_h) {
        std::snprintf(buf, sizeof buf, "%ux%u exceeds the GPU's largest target of %llux%llu pixels", width, height,
                      static_cast<unsigned long long>(limit_w), static_cast<unsigned long long>(limit_h));
        return std::string(buf);
    }
    constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
    const uint64_t canvas = static_cast<uint64_t>(width) * 4u * height;
    const uint64_t target = w * 4u * h;
    // Rows padded up to 256 bytes, like screenshot_bytes_per_row: width 1001 gives 4004 bytes,
    // rounded to 16 × 256 = 4096 per row.
    const uint64_t readback = (w * 4u + 255u) / 256u * 256u * h;
    // Example: 3840×2160 needs 33,177,600 bytes for each of the three, since 15,360-byte rows are
    // already a multiple of 256, far under the 32-bit limit.
    if (canvas > kMax32 || target > kMax32 || readback > kMax32) {
        std::snprintf(buf, sizeof buf, "%ux%u needs more than 4 GiB for one picture", width, height);
        return std::string(buf);
    }
    return std::nullopt;
}

// Every GL call here needs the context that created the objects to be current.
Renderer::~Renderer() {
    for (ChunkMesh& m : chunk_meshes) release_chunk(m);
    delete_buffer(frame_uniform);
    delete_buffer(palette_storage);
    delete_buffer(unit_cube_vb);
    delete_buffer(unit_cube_ib);
    delete_framebuffer(shadow_fbo);
    delete_texture(shadow_map);
    delete_framebuffer(hdr_fbo);
    delete_texture(hdr_scene);
    delete_texture(main_depth);
    delete_texture(hud_rgba);
    if (shadow_sampler) glDeleteSamplers(1, &shadow_sampler);
    if (linear_samp) glDeleteSamplers(1, &linear_samp);
    for (Pipeline* p : {&voxel_shadow_pipe, &box_shadow_pipe, &voxel_pipe, &box_opaque_pipe, &box_alpha_pipe,
                        &post_pipe, &hud_pipe}) {
        delete_pipeline(*p);
    }
}

// Calls must run on a thread with a current GL context. The stored size is clamped before any
// size-dependent target is made.
std::unique_ptr<Renderer> renderer_new(SurfaceFormat surface_format, uint32_t width, uint32_t height) {
    install_gl_error_handler();
    // WebGPU-style clip space: depth 0..1, so the matrices and the shadow comparison hold.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Writes into sRGB targets are encoded; other targets are unaffected.
    glEnable(GL_FRAMEBUFFER_SRGB);

    auto r = std::make_unique<Renderer>();
    r->surface_format = surface_format;
    r->width = clamp_target_side(width);
    r->height = clamp_target_side(height);

    // Dynamic storage lets render_frame rewrite the frame uniform each frame; the palette is
    // uploaded once and never changes.
    r->frame_uniform = make_buffer("frame_uniform", sizeof(FrameUniform), nullptr, GL_DYNAMIC_STORAGE_BIT);
    const VoxelPalette palette = voxel_palette();
    r->palette_storage = make_buffer("palette_storage", sizeof(VoxelPalette), palette.data(), 0);

    // Depth-only framebuffer: draw and read buffers are GL_NONE, so it is complete without a
    // colour attachment.
    r->shadow_map = make_texture("shadow_map", GL_DEPTH_COMPONENT32F, kShadowMapSize, kShadowMapSize);
    glCreateFramebuffers(1, &r->shadow_fbo);
    glNamedFramebufferTexture(r->shadow_fbo, GL_DEPTH_ATTACHMENT, r->shadow_map, 0);
    glNamedFramebufferDrawBuffer(r->shadow_fbo, GL_NONE);
    glNamedFramebufferReadBuffer(r->shadow_fbo, GL_NONE);
    label(GL_FRAMEBUFFER, r->shadow_fbo, "shadow_pass");
    check_framebuffer(r->shadow_fbo, "shadow_pass");
    r->shadow_sampler = make_sampler("shadow_sampler", true);

    // Both shadow pipelines have no fragment stage, and use LEQUAL plus depth bias.
    r->voxel_shadow_pipe =
        make_pipeline("voxel_shadow_pipe", ShaderSet::Scene, "vs_voxel_shadow", nullptr, VertexLayout::Voxel);
    r->box_shadow_pipe = make_pipeline("box_shadow_pipe", ShaderSet::Scene, "vs_box_shadow", nullptr, VertexLayout::Box);
    for (Pipeline* p : {&r->voxel_shadow_pipe, &r->box_shadow_pipe}) {
        p->cull_back = true;
        p->depth_test = true;
        p->depth_write = true;
        p->depth_func = GL_LEQUAL;
        p->depth_bias = true;
    }
    // Opaque scene geometry uses a strict LESS test with depth writes.
    r->voxel_pipe = make_pipeline("voxel_pipe", ShaderSet::Scene, "vs_voxel", "fs_voxel", VertexLayout::Voxel);
    r->box_opaque_pipe = make_pipeline("box_opaque_pipe", ShaderSet::Scene, "vs_box", "fs_box", VertexLayout::Box);
    for (Pipeline* p : {&r->voxel_pipe, &r->box_opaque_pipe}) {
        p->cull_back = true;
        p->depth_test = true;
        p->depth_write = true;
        p->depth_func = GL_LESS;
    }
    // Translucent boxes test depth against opaque geometry but write none, so they never hide
    // other translucent boxes; render_frame draws them after the opaque ones.
    r->box_alpha_pipe = make_pipeline("box_alpha_pipe", ShaderSet::Scene, "vs_box", "fs_box", VertexLayout::Box);
    r->box_alpha_pipe.cull_back = true;
    r->box_alpha_pipe.depth_test = true;
    r->box_alpha_pipe.depth_write = false;
    r->box_alpha_pipe.depth_func = GL_LEQUAL;
    r->box_alpha_pipe.alpha_blend = true;

    r->linear_samp = make_sampler("linear_samp", false);
    // Neither post nor HUD has vertex attributes; render_frame draws each with three vertices.
    r->post_pipe = make_pipeline("post_pipe", ShaderSet::Post, "vs_post", "fs_post", VertexLayout::None);
    r->hud_pipe = make_pipeline("hud_pipe", ShaderSet::Hud, "vs_post", "fs_hud", VertexLayout::None);
    // The HUD blends over the tone-mapped picture with the same alpha blend as translucent boxes.
    r->hud_pipe.alpha_blend = true;

    create_size_targets(*r, r->width, r->height);
    build_unit_cube(*r);
    return r;
}

// Validates the size first and stops through fatal if it is too large, then replaces the
// size-dependent targets. It does not store the size: callers set r.width and r.height so the
// viewports and HUD uploads match.
void create_size_targets(Renderer& r, uint32_t width, uint32_t height) {
    if (auto problem = check_target_size(width, height)) fatal("GPU limits", *problem);
    delete_framebuffer(r.hdr_fbo);
    delete_texture(r.hdr_scene);
    delete_texture(r.main_depth);
    delete_texture(r.hud_rgba);
    const auto w = static_cast<GLsizei>(width);
    const auto h = static_cast<GLsizei>(height);
    r.hdr_scene = make_texture("hdr_scene", GL_RGBA16F, w, h);
    r.main_depth = make_texture("main_depth", GL_DEPTH_COMPONENT32F, w, h);
    glCreateFramebuffers(1, &r.hdr_fbo);
    glNamedFramebufferTexture(r.hdr_fbo, GL_COLOR_ATTACHMENT0, r.hdr_scene, 0);
    glNamedFramebufferTexture(r.hdr_fbo, GL_DEPTH_ATTACHMENT, r.main_depth, 0);
    glNamedFramebufferDrawBuffer(r.hdr_fbo, GL_COLOR_ATTACHMENT0);
    label(GL_FRAMEBUFFER, r.hdr_fbo, "hdr_main_pass");
    check_framebuffer(r.hdr_fbo, "hdr_main_pass");
    // sRGB storage, so sampling the HUD returns linear values.
    r.hud_rgba = make_texture("hud_rgba", GL_SRGB8_ALPHA8, w, h);
    // Until a canvas arrives the HUD is fully transparent.
    const uint8_t clear[4] = {0, 0, 0, 0};
    glClearTexImage(r.hud_rgba, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
}

// Returns false, uploading nothing, on a null pointer or a byte count that differs from the
// target's. Pixels are tight RGBA rows at the target's size.
bool upload_hud_canvas(Renderer& r, const uint8_t* pixels, uint32_t width, uint32_t height) {
    // 64-bit counts: a 32-bit product could wrap and match a different size.
    const uint64_t canvas_bytes = static_cast<uint64_t>(width) * 4u * height;
    const uint64_t target_bytes = static_cast<uint64_t>(r.width) * 4u * r.height;
    if (canvas_bytes != target_bytes || pixels == nullptr) return false;
    // Tight rows of width × 4 bytes always meet 4-byte alignment; a row length of 0 means rows are
    // exactly width wide.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // With no unpack buffer bound, pixels is read as a client memory pointer rather than a buffer
    // offset.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTextureSubImage2D(r.hud_rgba, 0, 0, 0, static_cast<GLsizei>(r.width), static_cast<GLsizei>(r.height), GL_RGBA,
                        GL_UNSIGNED_BYTE, pixels);
    return true;
}

namespace {

// A new world dirties every chunk at once; below this many, threads cost more than they save.
constexpr size_t kParallelMeshingFrom = 8;

// Replaces a slot's buffers with `quads` quads of mesh data (vertices and their indices).
void store_chunk_mesh(ChunkMesh& slot, const ChunkVertex* vertices, const uint32_t* indices, uint32_t quads,
                      const std::array<uint32_t, FACE_DIRECTIONS>& face_count, float min_y, float max_y) {
    // The old buffers are always freed first; with zero quads the slot is left empty and
    // list_chunks skips it.
    release_chunk(slot);
    if (quads == 0) return;
    // Each quad is 4 vertices and 6 indices.
    slot.vertex_buffer = make_buffer("chunk_vb", static_cast<GLsizeiptr>(quads) * 4 * sizeof(ChunkVertex), vertices, 0);
    slot.index_buffer = make_buffer("chunk_ib", static_cast<GLsizeiptr>(quads) * 6 * sizeof(uint32_t), indices, 0);
    slot.index_count = quads * 6;
    uint32_t first = 0;
    // Groups are laid out back to back in direction order, which draw_chunk_groups relies on to
    // merge neighbours. The incoming indices must already be ordered that way. Example: face
    // counts 2, 0, 3 give firsts 0, 12, 12 and counts 12, 0, 18.
    for (int g = 0; g < FACE_DIRECTIONS; ++g) {
        slot.group_first[g] = first;
        slot.group_count[g] = face_count[g] * 6;
        first += slot.group_count[g];
    }
    slot.min_y = min_y;
    slot.max_y = max_y;
}

}  // namespace

// Scans every chunk in row order, clearing each dirty flag as it collects the slot. Many dirty
// slots are meshed as one batch and a few one at a time; both paths upload through
// store_chunk_mesh.
void update_chunk_meshes(Renderer& r, VoxelGrid& grid) {
    std::vector<uint32_t> dirty;
    for (int32_t cz = 0; cz < CHUNKS_PER_ROW; ++cz) {
        for (int32_t cx = 0; cx < CHUNKS_PER_ROW; ++cx) {
            const size_t i = chunk_index(cx, cz);
            if (grid.chunk_dirty[i] == 0) continue;
            grid.chunk_dirty[i] = 0;
            dirty.push_back(static_cast<uint32_t>(i));
        }
    }
    // CPU copies live only until their upload.
    if (dirty.size() >= kParallelMeshingFrom) {
        ChunkMeshBatch batch;
        mesh_chunks(grid, dirty, batch);
        for (size_t k = 0; k < dirty.size(); ++k) {
            // The batch's parts line up with the dirty list, one per slot in the same order.
            const ChunkMeshPart& part = batch.parts[k];
            store_chunk_mesh(r.chunk_meshes[dirty[k]], batch.vertices.data() + part.first_vertex,
                             batch.indices.data() + part.first_index, part.quads(), part.face_count, part.min_y,
                             part.max_y);
        }
        return;
    }
    ChunkMeshData data;
    for (uint32_t i : dirty) {
        // The slot is decoded back as x = i % CHUNKS_PER_ROW and z = i / CHUNKS_PER_ROW, the same
        // layout chunk_box uses. One ChunkMeshData is reused for every slot.
        mesh_chunk(grid, static_cast<int32_t>(i % CHUNKS_PER_ROW), static_cast<int32_t>(i / CHUNKS_PER_ROW), data);
        store_chunk_mesh(r.chunk_meshes[i], data.vertices.data(), data.indices.data(),
                         static_cast<uint32_t>(data.vertices.size() / 4), data.face_count, data.min_y, data.max_y);
    }
}

void render_frame(Renderer& r, GLuint target_fbo, const OrbitCamera& camera, GameState& game,
                  const PlacementPreview* preview, float dt) {
    // Advances the renderer's own clock, which feeds both the frame uniform and the box lists.
    r.time += dt;
    update_chunk_meshes(r, game.grid);

    const FrameUniform u =
        compute_frame_uniform(game.time_of_day, camera, r.width, r.height, r.tilt_strength, r.time);
    glNamedBufferSubData(r.frame_uniform, 0, sizeof(FrameUniform), &u);

    build_box_lists(r.box_lists, game, preview, r.time);
    GLuint opaque_inst = 0;
    GLuint alpha_inst = 0;
    // Instance buffers are made fresh each frame from the lists and deleted at the end; an empty
    // list gets no buffer and its draws are skipped.
    if (!r.box_lists.opaque.empty()) {
        opaque_inst = make_buffer("box_opaque_inst", static_cast<GLsizeiptr>(r.box_lists.opaque.size() * sizeof(BoxInstIn)),
                                  r.box_lists.opaque.data(), 0);
    }
    if (!r.box_lists.translucent.empty()) {
        alpha_inst = make_buffer("box_alpha_inst",
                                 static_cast<GLsizeiptr>(r.box_lists.translucent.size() * sizeof(BoxInstIn)),
                                 r.box_lists.translucent.data(), 0);
    }
    // Depth clears to 1.0, the far end of the 0..1 depth range.
    const GLfloat one = 1.0f;
    // Clears obey the colour mask and scissor test, so both are reset before any clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    // Measuring only: wait for the GPU at each pass boundary and note the time in between.
    using Clock = std::chrono::steady_clock;
    Clock::time_point pass_start;
    // Does nothing, and never stalls the GPU, when pass_times is null.
    auto pass_done = [&r, &pass_start](double FramePassTimes::*field) {
        if (!r.pass_times) return;
        glFinish();
        const Clock::time_point now = Clock::now();
        if (field) r.pass_times->*field = std::chrono::duration<double, std::milli>(now - pass_start).count();
        pass_start = now;
    };
    // A null field only starts the first pass's timer.
    pass_done(nullptr);

    // Shadow pass: depth only, from the sun.
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, "shadow_pass");
    glBindFramebuffer(GL_FRAMEBUFFER, r.shadow_fbo);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    // Depth clears obey the depth mask, which the previous frame's last pipelines may have left
    // off.
    glDepthMask(GL_TRUE);
    glClearNamedFramebufferfv(r.shadow_fbo, GL_DEPTH, 0, &one);
    apply_pipeline(r.voxel_shadow_pipe);
    bind_shadow_pass_bg(r);
    draw_chunks(r, r.voxel_shadow_pipe, ChunkPass::Shadow, u);
    // Only opaque boxes cast shadows.
    if (opaque_inst) {
        apply_pipeline(r.box_shadow_pipe);
        bind_shadow_pass_bg(r);
        draw_boxes(r, r.box_shadow_pipe, opaque_inst, r.box_lists.opaque.size());
    }
    glPopDebugGroup();
    pass_done(&FramePassTimes::shadow_ms);

    // Scene pass into the HDR target.
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 2, -1, "hdr_main_pass");
    glBindFramebuffer(GL_FRAMEBUFFER, r.hdr_fbo);
    // The scene renders at the renderer's size, not at the size of whatever framebuffer the caller
    // passes.
    glViewport(0, 0, static_cast<GLsizei>(r.width), static_cast<GLsizei>(r.height));
    const GLfloat sky[4] = {u.sky_color[0], u.sky_color[1], u.sky_color[2], 1.0f};
    glDepthMask(GL_TRUE);
    glClearNamedFramebufferfv(r.hdr_fbo, GL_COLOR, 0, sky);
    glClearNamedFramebufferfv(r.hdr_fbo, GL_DEPTH, 0, &one);
    apply_pipeline(r.voxel_pipe);
    bind_scene_bg(r);
    draw_chunks(r, r.voxel_pipe, ChunkPass::Scene, u);
    if (opaque_inst) {
        apply_pipeline(r.box_opaque_pipe);
        bind_scene_bg(r);
        draw_boxes(r, r.box_opaque_pipe, opaque_inst, r.box_lists.opaque.size());
    }
    if (alpha_inst) {
        apply_pipeline(r.box_alpha_pipe);
        bind_scene_bg(r);
        draw_boxes(r, r.box_alpha_pipe, alpha_inst, r.box_lists.translucent.size());
    }
    glPopDebugGroup();
    pass_done(&FramePassTimes::scene_ms);

    // Tone mapping and the HUD into the target.
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 3, -1, "post_and_hud_pass");
    glBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
    // target_fbo must be at least r.width by r.height; with GL_FRAMEBUFFER_SRGB on, writes into an
    // sRGB target are encoded.
    glViewport(0, 0, static_cast<GLsizei>(r.width), static_cast<GLsizei>(r.height));
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glClearNamedFramebufferfv(target_fbo, GL_COLOR, 0, black);
    apply_pipeline(r.post_pipe);
    bind_post_bg(r);
    // Three vertices with no attributes bound cover the target.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    apply_pipeline(r.hud_pipe);
    bind_hud_bg(r);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glPopDebugGroup();
    pass_done(&FramePassTimes::post_ms);

    // GL keeps the buffers alive until the queued draws no longer need them.
    delete_buffer(opaque_inst);
    delete_buffer(alpha_inst);
    // Submits the queued commands without waiting for them to finish.
    glFlush();
}

}  // namespace thornmere
