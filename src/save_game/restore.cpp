#include "sim/construction.hpp"
#include "sim/villagers.hpp"
#include "save_game/save_file.hpp"
#include "voxel_grid/terrain.hpp"

namespace thornmere {

void restore_saved_world(GameState& game, SaveData&& data) {
    game.grid = generate_terrain();
    game.buildings.clear();
    game.villagers.clear();
    game.threats.clear();
    game.projectiles.clear();

    game.settlement_name = std::move(data.settlement_name);
    game.day = data.day;
    game.time_of_day = data.time_of_day;
    // Three days a season, as the day clock counts them; day 0 counts as day 1.
    const uint32_t days_past = data.day == 0 ? 0 : data.day - 1;
    game.season = static_cast<Season>((days_past / 3) % 4);
    game.resources = data.resources;
    game.kingdoms = std::move(data.kingdoms);

    // Saved buildings come back finished whatever their progress was: the file keeps no
    // construction state.
    for (const SaveBuilding& b : data.buildings) place_finished_building(game, b.kind, b.ox, b.oz);

    for (SaveVillager& saved : data.villagers) {
        const uint32_t id = spawn_villager(game, saved.x, saved.z, saved.job, saved.generation);
        for (Villager& v : game.villagers) {
            if (v.id != id) continue;
            v.name = std::move(saved.name);
            v.family_name = std::move(saved.family_name);
            v.age = saved.age;
            break;
        }
    }
    push_log(game, "Saved world restored!");
}

}  // namespace thornmere
