/*
 * Keeps the renderer's one GLSL source and turns it into the source of a single stage by putting a
 * prologue of defines in front of it. The text is a chain of #if blocks keyed on STAGE_*, SET_*
 * and ENTRY_<name>, so each compile keeps only its entry point's inputs, outputs, bindings and
 * helpers, and main calls whatever function ENTRY names. A vertex entry and a fragment entry of
 * one program see the same varying declarations, switched between out and in by the stage define,
 * which keeps their locations matched. shader_text hands out the bare text with no prologue.
 */
#include "renderer/shader_text.hpp"

namespace thornmere {

namespace {

// FRAME_FIELDS is one std140 field list shared by FrameUniform (binding 0, scene set) and
// PostFrame (binding 2, post set): two mat4 and six vec4 make 128 + 96 = 224 bytes. post_params
// holds tilt strength, focus centre, the half-height of the sharp band and time in x to w. A voxel
// vertex's in_packed keeps the normal id in bits 0-2, the AO level in bits 3-4 and the palette
// index in bits 5-12, so normal 3, AO 1 and index 2 pack as 3 + 8 + 64 = 75. Shadows average a 3x3
// comparison grid at 1.4-texel spacing, and a fully shadowed surface keeps 30% of the direct sun.
constexpr const char* kText = R"GLSL(
// Everything the GPU draws: voxel terrain and boxes lit as a miniature diorama, the shadow
// map, tilt-shift and tone mapping, and the HUD on top. Entry points are plain functions;
// the prologue names the one that `main` calls.

#define FRAME_FIELDS \
    mat4 view_proj;  \
    mat4 light_vp;   \
    vec4 cam_pos;    \
    vec4 sun_dir;    \
    vec4 sun_color;  \
    vec4 sky_color;  \
    vec4 ground_amb; \
    vec4 post_params;

// ---------------------------------------------------------------- scene set
#if defined(SET_SCENE)
layout(std140, binding = 0) uniform FrameUniform { FRAME_FIELDS } frame;
layout(std430, binding = 1) readonly buffer Palette { vec4 palette[256]; };
layout(binding = 2) uniform sampler2DShadow shadow_tex;

vec3 normal_from_id(uint id) {
    if (id == 0u) return vec3(0.0, 1.0, 0.0);
    if (id == 1u) return vec3(0.0, -1.0, 0.0);
    if (id == 2u) return vec3(1.0, 0.0, 0.0);
    if (id == 3u) return vec3(-1.0, 0.0, 0.0);
    if (id == 4u) return vec3(0.0, 0.0, 1.0);
    return vec3(0.0, 0.0, -1.0);
}

vec3 rot_y(vec3 v, float yaw) {
    float c = cos(yaw);
    float s = sin(yaw);
    return vec3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

#if defined(STAGE_FRAGMENT)
float sample_shadow(vec3 world_pos, vec3 n) {
    vec3 p = world_pos + n * 0.14 + frame.sun_dir.xyz * 0.12;  // against acne
    vec4 lp = frame.light_vp * vec4(p, 1.0);
    vec3 ndc = lp.xyz / lp.w;
    // GL stores a render target's first row at the bottom, so v runs with ndc.y.
    vec2 uv = vec2(ndc.x * 0.5 + 0.5, ndc.y * 0.5 + 0.5);
    if (uv.x < 0.002 || uv.x > 0.998 || uv.y < 0.002 || uv.y > 0.998 || ndc.z < 0.0 || ndc.z > 1.0) {
        return 1.0;  // outside the shadow map counts as lit
    }
    float texel = 1.0 / 2048.0;
    float sum = 0.0;
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            vec2 o = vec2(float(dx), float(dy)) * texel * 1.4;
            sum += texture(shadow_tex, vec3(uv + o, ndc.z - 0.0006));
        }
    }
    return sum / 9.0;
}

vec3 shade_cute_voxel(vec3 world_pos, vec3 n, vec3 albedo, float emissive, float ao) {
    vec3 s = normalize(frame.sun_dir.xyz);
    float ndl = max(dot(n, s), 0.0);
    float shadow = 0.30 + 0.70 * sample_shadow(world_pos, n);
    float face = 0.84;
    if (n.y > 0.5) {
        face = 1.08;
    } else if (abs(n.x) > 0.5) {
        face = 0.94;
    }
    float hemi = n.y * 0.5 + 0.5;
    vec3 ambient = mix(frame.ground_amb.rgb * 0.75, frame.sky_color.rgb, hemi) * ao;
    vec3 direct = frame.sun_color.rgb * ndl * shadow * mix(0.35, 1.0, ao);
    vec3 colour = albedo * face * (ambient + direct) + albedo * emissive * 1.20;
    float dist = length(world_pos - frame.cam_pos.xyz);
    float fog = clamp((dist - 240.0) / 280.0, 0.0, 0.38);
    return mix(colour, frame.sky_color.rgb * 1.06, fog);
}
#endif
#endif

// ---------------------------------------------------------------- voxel entry points
#if defined(ENTRY_vs_voxel_shadow) || defined(ENTRY_vs_voxel)
layout(location = 0) in vec3 in_pos;
layout(location = 1) in uint in_packed;
#endif

#if defined(ENTRY_vs_voxel) || defined(ENTRY_fs_voxel)
#if defined(STAGE_VERTEX)
#define VARYING out
#else
#define VARYING in
#endif
layout(location = 0) VARYING vec3 v_world_pos;
layout(location = 1) VARYING vec3 v_normal;
layout(location = 2) VARYING vec3 v_color;
layout(location = 3) VARYING float v_emissive;
layout(location = 4) VARYING float v_ao;
layout(location = 5) VARYING float v_mat_id;
#endif

#if defined(ENTRY_vs_voxel_shadow)
void vs_voxel_shadow() {
    gl_Position = frame.light_vp * vec4(in_pos, 1.0);
}
#endif

#if defined(ENTRY_vs_voxel)
void vs_voxel() {
    uint normal_id = in_packed & 7u;
    uint ao_level = (in_packed >> 3u) & 3u;
    uint type = (in_packed >> 5u) & 255u;
    vec4 material = palette[type];
    const float ao_factor[4] = float[4](0.24, 0.50, 0.76, 1.0);
    gl_Position = frame.view_proj * vec4(in_pos, 1.0);
    v_world_pos = in_pos;
    v_normal = normal_from_id(normal_id);
    v_color = material.rgb;
    v_emissive = material.a;
    v_ao = ao_factor[ao_level];
    v_mat_id = float(type);
}
#endif

#if defined(ENTRY_fs_voxel)
layout(location = 0) out vec4 out_color;
void fs_voxel() {
    float t = frame.post_params.w;
    uint type = uint(v_mat_id + 0.5);
    vec3 c = v_color;
    float e = v_emissive;
    float x = v_world_pos.x;
    float z = v_world_pos.z;
    if (type == 5u) {  // water shimmer
        float wave = sin(x * 0.45 + t * 2.4) * cos(z * 0.45 - t * 1.9);
        float sparkle = smoothstep(0.65, 0.98, wave);
        c = c * (0.94 + 0.14 * wave) + vec3(0.22, 0.32, 0.38) * sparkle;
    } else if (type == 23u || type == 24u) {  // fire flicker
        float flick = 0.85 + 0.35 * sin(t * 13.0 + x * 2.3 + z * 1.7);
        e = e * flick;
        c = c * flick;
    } else if (type == 22u) {  // breathing window light
        float breath = 0.92 + 0.12 * sin(t * 3.2 + x * 0.7);
        e = e * breath;
    }
    out_color = vec4(shade_cute_voxel(v_world_pos, v_normal, c, e, v_ao), 1.0);
}
#endif

// ---------------------------------------------------------------- box entry points
#if defined(ENTRY_vs_box_shadow) || defined(ENTRY_vs_box)
layout(location = 0) in vec3 in_pos;
layout(location = 1) in vec3 in_nrm;
layout(location = 2) in vec4 in_center_yaw;
layout(location = 3) in vec4 in_size_emissive;
layout(location = 4) in vec4 in_color_alpha;

vec3 box_world_point() {
    return in_center_yaw.xyz + rot_y(in_pos * in_size_emissive.xyz, in_center_yaw.w);
}
#endif

#if defined(ENTRY_vs_box) || defined(ENTRY_fs_box)
#if defined(STAGE_VERTEX)
#define BOX_VARYING out
#else
#define BOX_VARYING in
#endif
layout(location = 0) BOX_VARYING vec3 b_world_pos;
layout(location = 1) BOX_VARYING vec3 b_normal;
layout(location = 2) BOX_VARYING vec4 b_color;
layout(location = 3) BOX_VARYING float b_emissive;
#endif

#if defined(ENTRY_vs_box_shadow)
void vs_box_shadow() {
    gl_Position = frame.light_vp * vec4(box_world_point(), 1.0);
}
#endif

#if defined(ENTRY_vs_box)
void vs_box() {
    vec3 w = box_world_point();
    gl_Position = frame.view_proj * vec4(w, 1.0);
    b_world_pos = w;
    b_normal = normalize(rot_y(in_nrm, in_center_yaw.w));
    b_color = in_color_alpha;
    b_emissive = in_size_emissive.w;
}
#endif

#if defined(ENTRY_fs_box)
layout(location = 0) out vec4 out_color;
void fs_box() {
    if (b_color.a < 0.99) {
        out_color = b_color;  // translucent ghosts keep their flat colour, unlit
        return;
    }
    vec3 albedo = pow(max(b_color.rgb, vec3(0.0)), vec3(2.2));
    out_color = vec4(shade_cute_voxel(b_world_pos, b_normal, albedo, b_emissive, 0.94), 1.0);
}
#endif

// ---------------------------------------------------------------- full-screen entry points
#if defined(ENTRY_vs_post)
layout(location = 0) out vec2 p_uv;
void vs_post() {
    vec2 corners[3] = vec2[3](vec2(-1.0, -3.0), vec2(3.0, 1.0), vec2(-1.0, 1.0));
    vec2 xy = corners[gl_VertexID];
    gl_Position = vec4(xy, 0.0, 1.0);
    p_uv = vec2(xy.x * 0.5 + 0.5, 0.5 - xy.y * 0.5);  // (0, 0) at the top-left of the screen
}
#endif

#if defined(SET_POST) && defined(STAGE_FRAGMENT)
layout(binding = 0) uniform sampler2D scene_tex;
layout(std140, binding = 2) uniform PostFrame { FRAME_FIELDS } post_frame;

vec3 aces_tonemap(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// uv runs top-down; the HDR target was rendered by GL with its first row at the bottom.
vec3 scene_at(vec2 uv) {
    return texture(scene_tex, vec2(uv.x, 1.0 - uv.y)).rgb;
}
#endif

#if defined(ENTRY_fs_post)
layout(location = 0) in vec2 p_uv;
layout(location = 0) out vec4 out_color;
void fs_post() {
    vec2 uv = p_uv;
    vec2 texel = 1.0 / max(vec2(textureSize(scene_tex, 0)), vec2(1.0));
    float strength = post_frame.post_params.x;
    float centre = post_frame.post_params.y;
    float band = post_frame.post_params.z;
    float d = max(abs(uv.y - centre) - band, 0.0) / max(0.5 - band, 0.05);
    float radius = clamp(d * d, 0.0, 1.0) * strength;
    vec3 colour = scene_at(uv);
    if (radius > 0.08) {
        for (int i = 0; i < 12; i++) {
            float f = float(i) + 0.5;
            float r = sqrt(f / 12.0) * radius;
            float angle = f * 2.39996323;  // golden angle
            vec2 o = vec2(cos(angle), sin(angle)) * r * texel;
            colour += scene_at(clamp(uv + o, vec2(0.001), vec2(0.999)));
        }
        colour = colour / 13.0;
    }
    float luma = dot(colour, vec3(0.299, 0.587, 0.114));
    colour = luma + (colour - luma) * 1.14;
    vec2 v = uv - vec2(0.5);
    colour = colour * (1.0 - dot(v, v) * 0.24);
    out_color = vec4(aces_tonemap(colour * 1.08), 1.0);
}
#endif

#if defined(ENTRY_fs_hud)
layout(binding = 0) uniform sampler2D hud_tex;
layout(location = 0) in vec2 p_uv;
layout(location = 0) out vec4 out_color;
void fs_hud() {
    // The canvas was uploaded top row first, which is v = 0: no flip here.
    out_color = texture(hud_tex, p_uv);
}
#endif

void main() {
    ENTRY();
}
)GLSL";

}  // namespace

// The bare text has no #version and leaves ENTRY undefined, so it only compiles behind the
// prologue that build_stage_source adds.
std::string_view shader_text() { return kText; }

// For example, (Fragment, Scene, "fs_voxel") yields #version, STAGE_FRAGMENT, SET_SCENE,
// ENTRY_fs_voxel and ENTRY fs_voxel, then the text. The entry is pasted in unchecked, so a name
// with no matching function, or an entry paired with a set that lacks its helpers, fails at GLSL
// compile time.
std::string build_stage_source(ShaderStage stage, ShaderSet set, std::string_view entry) {
    // #version must come before anything but comments, so the prologue starts with it.
    std::string src = "#version 450 core\n";
    // STAGE_VERTEX turns VARYING and BOX_VARYING into out, while STAGE_FRAGMENT turns them into in
    // and enables sample_shadow, shade_cute_voxel and the post helpers.
    src += stage == ShaderStage::Vertex ? "#define STAGE_VERTEX 1\n" : "#define STAGE_FRAGMENT 1\n";
    // SET_SCENE declares the frame uniform, palette and shadow sampler; SET_POST declares
    // scene_tex and PostFrame.
    switch (set) {
        case ShaderSet::Scene: src += "#define SET_SCENE 1\n"; break;
        case ShaderSet::Post: src += "#define SET_POST 1\n"; break;
        case ShaderSet::Hud: src += "#define SET_HUD 1\n"; break;
    }
    // ENTRY_<name> is the define the text's blocks test. ENTRY expands to the bare name, and
    // main's ENTRY() turns that name into the call.
    src += "#define ENTRY_";
    src += entry;
    src += " 1\n#define ENTRY ";
    src += entry;
    src += "\n#line 1\n";
    // The text has to follow the defines, because its #if tests read them.
    src += kText;
    return src;
}

}  // namespace thornmere
