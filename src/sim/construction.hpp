#pragma once
// Buildings entering the world: the player's build order and whole placements.

#include <cstdint>

#include "sim/game_state.hpp"
#include "voxel_grid/building_site.hpp"

namespace thornmere {

// The site test against the placed buildings of this game.
bool can_place_building(const GameState& game, BuildingKind kind, int32_t x, int32_t z);

// Result of a build order: the new building's id, or one of the two refusal texts
// ("Not enough Wood or Stone!", "Build site blocked or uneven!").
struct ConstructionResult {
    uint32_t id = 0;
    const char* refusal = nullptr;
    bool ok() const { return refusal == nullptr; }
};

// Pays, levels the site, marks its corners and leaves an unfinished building; sends the
// selected non-soldier villagers to build it. Nothing changes when refused.
ConstructionResult start_construction(GameState& game, BuildingKind kind, int32_t x, int32_t z);

// Sets a complete building down at once: no checks, no cost, no markers, no log line.
void place_finished_building(GameState& game, BuildingKind kind, int32_t x, int32_t z);

// Writes the blueprint voxels still due after `progress` changed:
// ceil(len * clamp(progress / max(build_time, 0.1), 0, 1)) of them in all.
void reveal_blueprint(GameState& game, Building& building);

}  // namespace thornmere
