#pragma once
// The steps that fill the box lists, one per kind of thing drawn. build_box_lists calls
// them in the fixed list order; they are exposed so each can be checked on its own.

#include <cmath>
#include <span>
#include <vector>

#include "renderer/box_instance.hpp"
#include "sim/records.hpp"
#include "voxel_grid/blueprints.hpp"

namespace thornmere {

// Figures, machines and their parts are modelled in units this much smaller than the world.
inline constexpr float FIGURE_SCALE = 2.15f;

// The ghost samples about this many blueprint voxels; fewer than twice as many in any case.
inline constexpr size_t GHOST_SAMPLE_TARGET = 160;

struct BoxColor {
    float r, g, b;
};

// Fractional part in [0, 1), also for negative values.
inline float fract(float v) { return std::fmod(std::fmod(v, 1.0f) + 1.0f, 1.0f); }

inline void push_box(std::vector<BoxInstIn>& out, float cx, float cy, float cz, float yaw, float sx, float sy,
                     float sz, float emissive, BoxColor color, float alpha = 1.0f) {
    out.push_back(BoxInstIn{{cx, cy, cz, yaw}, {sx, sy, sz, emissive}, {color.r, color.g, color.b, alpha}});
}

// A figure's local frame: +lz is forward. Parts turn with the figure exactly as the shader
// turns a box's corners (x c + z s, -x s + z c), so a part stays attached at every yaw.
struct FigureFrame {
    float x, z, yaw, c, s;

    FigureFrame(float x_, float z_, float yaw_)
        : x(x_), z(z_), yaw(yaw_), c(std::cos(yaw_)), s(std::sin(yaw_)) {}

    // Offsets, height and size in model units; `base` is the world height they stand on.
    void part(std::vector<BoxInstIn>& out, float lx, float lz, float base, float h, float sx, float sy, float sz,
              BoxColor color, float emissive = 0.0f) const {
        const float wx = lx * FIGURE_SCALE;
        const float wz = lz * FIGURE_SCALE;
        push_box(out, x + wx * c + wz * s, base + h * FIGURE_SCALE, z - wx * s + wz * c, yaw, sx * FIGURE_SCALE,
                 sy * FIGURE_SCALE, sz * FIGURE_SCALE, emissive, color);
    }
};

// Figures: the marker (when selected) goes to the translucent list, every other box to the
// opaque one.
void append_villager(BoxLists& lists, const Villager& villager, bool selected);
void append_threat(std::vector<BoxInstIn>& opaque, const Threat& threat);

// Effects of one building, nothing unless complete. `t` is the renderer's clock.
void append_building_effects(BoxLists& lists, const Building& building, float t);
void append_catapult(std::vector<BoxInstIn>& opaque, const Catapult& catapult);
void append_trade_cart(std::vector<BoxInstIn>& opaque, const TradeCart& cart);
void append_projectile(std::vector<BoxInstIn>& opaque, const Projectile& projectile);
void append_weather(std::vector<BoxInstIn>& translucent, Weather weather, float t);
void append_particle(std::vector<BoxInstIn>& opaque, const Particle& particle);

// Every step-th voxel of a blueprint, step = max(1, n / 160), so a ghost never exceeds 319 cubes.
void sample_ghost_cells(std::vector<GhostCell>& out, std::span<const BlueprintVoxel> blueprint);
// The footprint slab, then one cube per cell, green when valid and red when not.
void append_ghost(std::vector<BoxInstIn>& translucent, const PlacementPreview& preview,
                  std::span<const GhostCell> cells);

}  // namespace thornmere
