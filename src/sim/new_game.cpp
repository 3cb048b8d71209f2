/*
 * Builds the starting game state and can turn it into the prepared demo village. new_game
 * generates terrain, sets the clocks, stocks, kingdoms and counters, then places a finished
 * Campfire and spawns two free settlers, selecting the first. setup_demo_settlement runs on such a
 * fresh state. It replaces the stocks and name, places finished buildings, a catapult and a trade
 * cart, and spawns eight settlers with jobs.
 */
#include "sim/new_game.hpp"

#include <numbers>

#include "sim/construction.hpp"
#include "sim/villagers.hpp"
#include "voxel_grid/terrain.hpp"

namespace thornmere {

std::vector<Kingdom> starting_kingdoms() {
    return {
        {1, "Oakvale Duchy", "Duke Rowan", "Peaceful Traders", Relation::Neutral, 20, 45, 30.0f},
        {2, "Ironhold Barony", "Baroness Astrid", "Master Smiths", Relation::Neutral, 5, 70, 30.0f},
        {3, "Crimson Reach", "Warlord Kael", "Expansionist", Relation::Neutral, -20, 85, 30.0f},
    };
}

// The rng and next_id are set before anything is placed or spawned, so those calls see the seeded
// generator and take ids from 1 upward.
GameState new_game() {
    GameState game;
    game.grid = generate_terrain();
    game.settlement_name = "Thornmere Camp";
    game.kingdoms = starting_kingdoms();
    // The values are in Resources field order: wood, planks, stone, wheat, flour, food, water,
    // clothes, tools, gold.
    game.resources = Resources{24, 6, 16, 6, 2, 18, 16, 4, 2, 30};
    game.rng = NEW_GAME_SEED;
    game.territory = 1;
    game.day = 1;
    game.time_of_day = 10.5f;
    game.weather_timer = 45.0f;
    game.generation_timer = 65.0f;
    game.event_timer = 75.0f;
    game.game_speed = 1.0f;
    game.traveler_timer = 26.0f;
    game.raid_timer = 95.0f;
    game.next_id = 1;
    game.weather = Weather::Sunny;
    game.season = Season::Spring;
    game.formation = Formation::Line;

    place_finished_building(game, BuildingKind::Campfire, 189, 189);
    const uint32_t first = spawn_villager(game, 183.0f, 193.0f, Job::Free, 1);
    spawn_villager(game, 201.0f, 195.0f, Job::Free, 1);
    // Only the first settler starts selected, so a first right-click order moves one unit.
    game.selection.push_back(first);
    push_log(game, "Welcome to Thornmere! Press [N] to rename your settlement.");
    push_log(game, "Tabs below: BUILD, ECONOMY, DEFENSE, TERRAFORM, DIPLOMACY, MP!");
    return game;
}

void setup_demo_settlement(GameState& game) {
    // The stocks are replaced outright, not added to the new game's starting amounts.
    game.resources = Resources{140, 48, 110, 32, 18, 72, 54, 20, 10, 165};
    game.settlement_name = "Thornmere";

    struct Placement {
        BuildingKind kind;
        int32_t x;
        int32_t z;
    };
    // Includes a Market and an Outpost, so trade_route takes both ends from these buildings rather
    // than its fallbacks.
    static const Placement village[] = {
        {BuildingKind::Manor, 180, 152},     {BuildingKind::Cottage, 160, 168}, {BuildingKind::Cottage, 160, 187},
        {BuildingKind::Cottage, 209, 168},   {BuildingKind::Storage, 209, 187}, {BuildingKind::Well, 187, 198},
        {BuildingKind::Farm, 209, 204},      {BuildingKind::Windmill, 232, 188}, {BuildingKind::Bakery, 158, 206},
        {BuildingKind::Market, 178, 212},    {BuildingKind::Apothecary, 158, 224}, {BuildingKind::Outpost, 232, 210},
    };
    for (const Placement& p : village) place_finished_building(game, p.kind, p.x, p.z);
    game.territory = 2;

    Catapult cat;
    cat.id = take_entity_id(game);
    cat.x = 172.0f;
    cat.z = 174.0f;
    cat.y = static_cast<float>(ground_height(game.grid, 172, 174) + 1);
    cat.yaw = 0.0f;
    cat.recoil = 0.0f;
    // A short reload lets the catapult start searching for threats after half a second.
    cat.reload = 0.5f;
    game.catapults.push_back(cat);

    TradeCart cart;
    cart.id = take_entity_id(game);
    cart.x = 186.0f;
    cart.z = 218.0f;
    cart.y = static_cast<float>(ground_height(game.grid, 186, 218) + 1);
    // Yaw follows atan2(dx, dz), so π/2 faces +x, toward the destination directly along x.
    cart.yaw = std::numbers::pi_v<float> / 2.0f;
    // This destination is used only for the first leg. On arrival update_trade_carts switches to
    // the route's ends.
    cart.dest_x = 238.0f;
    cart.dest_z = 218.0f;
    cart.odometer = 0.0f;
    cart.outbound = true;
    game.trade_carts.push_back(cart);

    // The roads cross the Campfire and part of the Well on purpose: finished placements
    // allow overlap, and the road at (189, 189) covers the camp's fire exactly.
    static const Placement defences_and_roads[] = {
        {BuildingKind::Watchtower, 144, 150}, {BuildingKind::Watchtower, 228, 150}, {BuildingKind::Wall, 157, 152},
        {BuildingKind::Wall, 168, 152},       {BuildingKind::Wall, 206, 152},       {BuildingKind::Wall, 217, 152},
        {BuildingKind::Road, 176, 182},       {BuildingKind::Road, 183, 182},       {BuildingKind::Road, 190, 182},
        {BuildingKind::Road, 197, 182},       {BuildingKind::Road, 204, 182},       {BuildingKind::Road, 189, 182},
        {BuildingKind::Road, 189, 189},       {BuildingKind::Road, 189, 196},       {BuildingKind::Road, 189, 203},
    };
    for (const Placement& p : defences_and_roads) place_finished_building(game, p.kind, p.x, p.z);

    struct Settler {
        float x;
        float z;
        Job job;
    };
    static const Settler settlers[] = {
        {182, 185, Job::Woodcutter}, {191, 185, Job::Forager}, {201, 185, Job::Farmer}, {193, 194, Job::Builder},
        {178, 194, Job::Archer},     {185, 179, Job::Guard},   {199, 179, Job::Knight}, {192, 179, Job::Captain},
    };
    // Each settler is spawned with generation 1, like the two from new_game.
    for (const Settler& s : settlers) spawn_villager(game, s.x, s.z, s.job, 1);
}

}  // namespace thornmere
