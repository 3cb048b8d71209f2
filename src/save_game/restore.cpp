#include "sim/construction.hpp"
#include "sim/villagers.hpp"
#include "save_game/save_file.hpp"
#include "voxel_grid/terrain.hpp"

namespace thornmere {

void restore_saved_world(GameState& game, SaveData&& data) {
    // The restored world is built beside the running game, and the game takes it over at the
    // end with moves that cannot fail: running out of memory part-way (a huge save) leaves the
    // game exactly as it was. Placing buildings and spawning villagers read and advance only
    // the grid, the random stream and the id counter, so those start as the game's own.
    GameState fresh;
    fresh.grid = generate_terrain();
    fresh.rng = game.rng;
    fresh.next_id = game.next_id;
    fresh.log = game.log;

    // Saved buildings come back finished whatever their progress was: the file keeps no
    // construction state.
    fresh.buildings.reserve(data.buildings.size());
    for (const SaveBuilding& b : data.buildings) place_finished_building(fresh, b.kind, b.ox, b.oz);

    // Each newcomer is the last villager of the list, so naming it costs no search.
    fresh.villagers.reserve(data.villagers.size());
    for (SaveVillager& saved : data.villagers) {
        spawn_villager(fresh, saved.x, saved.z, saved.job, saved.generation);
        Villager& v = fresh.villagers.back();
        v.name = std::move(saved.name);
        v.family_name = std::move(saved.family_name);
        v.age = saved.age;
    }
    push_log(fresh, "Saved world restored!");

    game.grid = std::move(fresh.grid);
    game.buildings = std::move(fresh.buildings);
    game.villagers = std::move(fresh.villagers);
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
    game.rng = fresh.rng;
    game.next_id = fresh.next_id;
    game.log = std::move(fresh.log);
}

}  // namespace thornmere
