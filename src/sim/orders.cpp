#include "sim/orders.hpp"

#include <algorithm>
#include <cstddef>

#include "sim/game_state.hpp"
#include "sim/nearest.hpp"

namespace thornmere {

namespace {

constexpr float ORDER_MIN = 8.0f;
constexpr float ORDER_MAX = 375.0f;
constexpr float ATTACK_CLICK_SQ = 36.0f;
constexpr float GATHER_CLICK_SQ = 42.0f;
constexpr float BUILD_CLICK_MARGIN = 3.0f;

// Smallest c with c * c >= n, in integers so perfect squares are exact.
uint32_t block_columns(uint32_t n) {
    uint32_t c = 1;
    while (static_cast<uint64_t>(c) * c < n) ++c;
    return c;
}

// Applies `set` to every selected villager: the first villager with each selected id, in
// selection order; ids without a villager are skipped.
template <typename F>
void for_each_selected(GameState& game, F set) {
    const std::vector<uint32_t> ids = game.selection;
    for (uint32_t id : ids) {
        if (Villager* v = find_villager(game, id)) set(*v);
    }
}

}  // namespace

FormationOffset formation_offset(Formation formation, uint32_t i, uint32_t n) {
    const float fi = static_cast<float>(i);
    const float half_span = (static_cast<float>(n) - 1.0f) / 2.0f;
    switch (formation) {
        case Formation::Line:
            return {(fi - half_span) * 4.5f, 0.0f};
        case Formation::Block: {
            const uint32_t c = block_columns(n);
            const float col = static_cast<float>(i % c);
            const float row = static_cast<float>(i / c);
            return {(col - (static_cast<float>(c) - 1.0f) / 2.0f) * 4.6f, row * 4.6f};
        }
        case Formation::Wedge: {
            const float k = static_cast<float>((i + 1) / 2);
            const float x = k * 3.8f;
            return {(i % 2 == 1) ? -x : x, k * 3.4f};
        }
        case Formation::Shieldwall: {
            const float f = (fi - half_span) * 3.1f;
            return {f, -0.03f * (f * f)};
        }
        case Formation::Flank: {
            // Two files of n div 2 (left) and the rest (right), each rank 4 apart. Ranks are
            // counted within each file, so the odd unit of an odd group gets a spot of its own.
            const uint32_t left = n / 2;
            if (i < left) return {-9.0f, fi * 4.0f};
            return {9.0f, static_cast<float>(i - left) * 4.0f};
        }
    }
    return {0.0f, 0.0f};
}

void command_selected_units(GameState& game, float x, float z) {
    if (game.selection.empty()) return;

    // Attack: a click close to a threat.
    const auto threat = find_nearest(game.threats, x, z, [](const Threat& th) { return PointXZ{th.x, th.z}; });
    if (threat.item != nullptr && threat.d2 < ATTACK_CLICK_SQ) {
        const uint32_t threat_id = threat.item->id;
        for_each_selected(game, [&](Villager& v) { v.state = VillagerState::fighting(threat_id); });
        push_log(game, "Units engaging enemy!");
        return;
    }

    // Work: a click on or beside a site or a damaged building.
    for (const Building& b : game.buildings) {
        if (b.complete && !b.damaged()) continue;
        const float x0 = static_cast<float>(b.x) - BUILD_CLICK_MARGIN;
        const float z0 = static_cast<float>(b.z) - BUILD_CLICK_MARGIN;
        const float x1 = static_cast<float>(b.x) + static_cast<float>(b.width) + BUILD_CLICK_MARGIN;
        const float z1 = static_cast<float>(b.z) + static_cast<float>(b.depth) + BUILD_CLICK_MARGIN;
        if (x0 <= x && x <= x1 && z0 <= z && z <= z1) {
            const uint32_t building_id = b.id;
            for_each_selected(game, [&](Villager& v) { v.state = VillagerState::building(building_id); });
            return;
        }
    }

    // Harvest: a click near a resource node's base column.
    const auto node = find_nearest(game.grid.resource_nodes, x, z, [](const ResourceNode& rn) {
        return PointXZ{static_cast<float>(rn.x), static_cast<float>(rn.z)};
    });
    if (node.item != nullptr && node.d2 < GATHER_CLICK_SQ) {
        const uint32_t node_id = node.item->id;
        for_each_selected(game, [&](Villager& v) { v.state = VillagerState::gathering(node_id, 0.0f); });
        return;
    }

    // Move: each unit to its own slot of the formation.
    const std::vector<uint32_t> ids = game.selection;
    const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(ids.size(), UINT32_MAX));
    for (uint32_t i = 0; i < n; ++i) {
        Villager* v = find_villager(game, ids[i]);
        if (v == nullptr) continue;
        const FormationOffset off = formation_offset(game.formation, i, n);
        const float tx = std::clamp(x + off.x, ORDER_MIN, ORDER_MAX);
        const float tz = std::clamp(z + off.z, ORDER_MIN, ORDER_MAX);
        v->state = is_soldier(v->job) ? VillagerState::guarding(tx, tz) : VillagerState::moving(tx, tz);
    }
}

}  // namespace thornmere
