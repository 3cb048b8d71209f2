#include "sim/construction.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "voxel_grid/blueprints.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// Ground height at the footprint's centre column (integer halves); the sums saturate so an
// origin from a save file near the i32 limits stays defined.
int32_t site_ground(const VoxelGrid& grid, int32_t x, int32_t z, BuildingSize size) {
    return ground_height(grid, sat_add_i32(x, size.width / 2), sat_add_i32(z, size.depth / 2));
}

void write_blueprint_voxel(VoxelGrid& grid, const Building& b, const BlueprintVoxel& v) {
    set_voxel(grid, sat_add_i32(b.x, v.dx), sat_add_i32(sat_add_i32(b.y, 1), v.dy), sat_add_i32(b.z, v.dz),
              v.voxel);
}

}  // namespace

bool can_place_building(const GameState& game, BuildingKind kind, int32_t x, int32_t z) {
    return can_place_building(game.grid, game.buildings, kind, x, z);
}

ConstructionResult start_construction(GameState& game, BuildingKind kind, int32_t x, int32_t z) {
    const BuildingCost cost = building_cost(kind);
    // The cost test comes first, so a blocked site with too little wood reports the stocks.
    if (game.resources.wood < cost.wood || game.resources.stone < cost.stone) {
        return {0, "Not enough Wood or Stone!"};
    }
    if (!can_place_building(game, kind, x, z)) return {0, "Build site blocked or uneven!"};

    game.resources.wood -= cost.wood;
    game.resources.stone -= cost.stone;

    // The site test bounded x and z to [8, 375], so the plain sums below cannot overflow.
    const BuildingSize size = building_size(kind);
    const int32_t w = size.width;
    const int32_t d = size.depth;
    const int32_t y = site_ground(game.grid, x, z, size);
    flatten_site(game.grid, x, y, z, w, d);

    if (kind != BuildingKind::Road) {
        const int32_t corners[4][2] = {{x, z}, {x + w - 1, z}, {x, z + d - 1}, {x + w - 1, z + d - 1}};
        for (const auto& c : corners) {
            set_voxel(game.grid, c[0], y + 1, c[1], VoxelType::Marker);
            set_voxel(game.grid, c[0], y + 2, c[1], VoxelType::Marker);
        }
    }

    Building b;
    b.blueprint = SharedBlueprint::of(kind);
    b.id = take_entity_id(game);
    b.placed_voxels = 0;
    b.x = x;
    b.y = y;
    b.z = z;
    b.width = w;
    b.depth = d;
    b.progress = 0.0f;
    b.build_time = building_build_time(kind);
    // A site has full hit points from the start.
    b.hp = building_max_hp(kind);
    b.max_hp = b.hp;
    b.production_timer = 0.0f;
    b.complete = false;
    b.kind = kind;
    const uint32_t id = b.id;
    game.buildings.push_back(std::move(b));

    push_log_owned(game, "Construction started: " + std::string(building_display_name(kind)));

    const std::vector<uint32_t> selected = game.selection;
    for (uint32_t vid : selected) {
        Villager* v = find_villager(game, vid);
        if (v != nullptr && !is_soldier(v->job)) v->state = VillagerState::building(id);
    }
    return {id, nullptr};
}

void place_finished_building(GameState& game, BuildingKind kind, int32_t x, int32_t z) {
    const BuildingSize size = building_size(kind);
    const int32_t y = site_ground(game.grid, x, z, size);
    flatten_site(game.grid, x, y, z, size.width, size.depth);

    Building b;
    b.blueprint = SharedBlueprint::of(kind);
    b.x = x;
    b.y = y;
    b.z = z;
    b.width = size.width;
    b.depth = size.depth;
    for (const BlueprintVoxel& v : b.blueprint) write_blueprint_voxel(game.grid, b, v);
    b.placed_voxels = b.blueprint.size();
    b.id = take_entity_id(game);
    b.build_time = building_build_time(kind);
    b.progress = b.build_time;
    b.max_hp = building_max_hp(kind);
    b.hp = b.max_hp;
    b.production_timer = 0.0f;
    b.complete = true;
    b.kind = kind;
    game.buildings.push_back(std::move(b));
}

void reveal_blueprint(GameState& game, Building& building) {
    const std::size_t len = building.blueprint.size();
    const float fraction = std::clamp(building.progress / std::max(building.build_time, 0.1f), 0.0f, 1.0f);
    // A NaN fraction (corrupt record) saturates to 0 voxels rather than reaching an undefined cast.
    const uint64_t due = std::min<uint64_t>(sat_f32_to_u32(std::ceil(static_cast<float>(len) * fraction)), len);
    while (building.placed_voxels < due) {
        write_blueprint_voxel(game.grid, building, building.blueprint[building.placed_voxels]);
        building.placed_voxels += 1;
    }
}

}  // namespace thornmere
