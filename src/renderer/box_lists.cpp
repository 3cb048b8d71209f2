// Builds the frame's two box lists in their fixed order: villagers, threats, building
// effects, catapults, trade carts, projectiles, weather, particles, placement ghost.

#include <algorithm>

#include "renderer/box_build.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

void build_box_lists(BoxLists& lists, const GameState& game, const PlacementPreview* preview, float time) {
    lists.opaque.clear();
    lists.translucent.clear();
    lists.opaque.reserve(game.villagers.size() * 18 + game.threats.size() * 12 + game.particles.size());

    lists.sorted_selection.assign(game.selection.begin(), game.selection.end());
    std::sort(lists.sorted_selection.begin(), lists.sorted_selection.end());
    for (const Villager& v : game.villagers) {
        const bool selected = std::binary_search(lists.sorted_selection.begin(), lists.sorted_selection.end(), v.id);
        append_villager(lists, v, selected);
    }
    for (const Threat& t : game.threats) append_threat(lists.opaque, t);
    for (const Building& b : game.buildings) append_building_effects(lists, b, time);
    for (const Catapult& c : game.catapults) append_catapult(lists.opaque, c);
    for (const TradeCart& c : game.trade_carts) append_trade_cart(lists.opaque, c);
    for (const Projectile& p : game.projectiles) append_projectile(lists.opaque, p);
    append_weather(lists.translucent, game.weather, time);
    for (const Particle& p : game.particles) append_particle(lists.opaque, p);

    if (preview != nullptr) {
        // A kind byte past the table cannot name a blueprint: such a preview draws nothing.
        const auto kind = building_kind_from_u8(static_cast<uint8_t>(preview->kind));
        if (!kind) return;
        const auto k = static_cast<size_t>(*kind);
        if (!lists.ghost_cached[k]) {
            sample_ghost_cells(lists.ghost_cells[k], building_blueprint(*kind));
            lists.ghost_cached[k] = true;
        }
        append_ghost(lists.translucent, *preview, lists.ghost_cells[k]);
    }
}

}  // namespace thornmere
