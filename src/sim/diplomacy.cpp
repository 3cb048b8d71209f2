/*
 * Carries out the player's diplomacy, catapult and job commands on the game state. apply_diplomacy
 * finds the kingdom by id and hands it to apply_to_kingdom, which checks the action's price or
 * trust threshold, changes trust, relation or territory and writes the outcome to the message log.
 * The network command goes out whether or not a kingdom matched or the action was refused.
 * build_catapult reports a refusal only on the status line, and assign_job rewrites the selected
 * villagers.
 */
#include "sim/diplomacy.hpp"

#include <algorithm>
#include <string>

#include "sim/game_state.hpp"
#include "sim/threats.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

constexpr int32_t GIFT_GOLD = 15;
constexpr int32_t GIFT_TRUST = 25;
constexpr int32_t MAX_TRUST = 100;
constexpr int32_t ALLIANCE_TRUST = 35;
constexpr int32_t VASSAL_TRUST = 70;
constexpr int64_t VASSAL_POWER_PER_SOLDIER = 18;
constexpr int32_t WAR_TRUST = -80;

// Counts the villagers with a soldier job; kept in int64 so the product with
// VASSAL_POWER_PER_SOLDIER below cannot overflow.
int64_t soldier_count(const GameState& game) {
    int64_t n = 0;
    for (const Villager& v : game.villagers) {
        if (is_soldier(v.job)) ++n;
    }
    return n;
}

void apply_to_kingdom(GameState& game, Kingdom& kingdom, DiplomacyAction action) {
    const std::string& name = kingdom.name;
    switch (action) {
        case DiplomacyAction::Gift: {
            if (game.resources.gold < GIFT_GOLD) {
                push_log(game, "Need 15 Gold to send a diplomatic gift!");
                return;
            }
            game.resources.gold -= GIFT_GOLD;
            // s keeps the saturated sum before the cap at 100, and a war is lifted only once s
            // reaches 0: after War sets trust to -80, four gifts are needed (-55, -30, -5, then 20
            // ends the war).
            const int32_t s = sat_add_i32(kingdom.trust, GIFT_TRUST);
            kingdom.trust = std::min(s, MAX_TRUST);
            if (s >= 0 && kingdom.relation == Relation::War) kingdom.relation = Relation::Neutral;
            push_log_owned(game, "Sent 15 Gold gift to " + name + " (+25 Trust)!");
            return;
        }
        case DiplomacyAction::Trade:
            // Any trust of 0 or more is enough, and the pact replaces whatever relation stood, War
            // included.
            if (kingdom.trust < 0) {
                push_log_owned(game, name + " distrusts you \xE2\x80\x94 send a Gift first!");
                return;
            }
            kingdom.relation = Relation::TradePartner;
            push_log_owned(game, "Signed Trade Pact with " + name + "! (+Gold income)");
            return;
        case DiplomacyAction::Alliance:
            if (kingdom.trust < ALLIANCE_TRUST) {
                push_log_owned(game, name + " needs 35+ Trust for an Alliance!");
                return;
            }
            kingdom.relation = Relation::Alliance;
            push_log_owned(game, "Formed Royal Alliance with " + name + "!");
            return;
        case DiplomacyAction::Vassal:
            // Refused only when both tests fail, so army strength or 70 trust alone suffices.
            // Example: 3 soldiers give 54, so a kingdom of military_power 54 accepts at any trust,
            // while one of 55 needs 70.
            if (soldier_count(game) * VASSAL_POWER_PER_SOLDIER < kingdom.military_power &&
                kingdom.trust < VASSAL_TRUST) {
                push_log_owned(game, name + " refused Vassalage (need more army or 70+ Trust)!");
                return;
            }
            kingdom.relation = Relation::Vassal;
            // Territory grows on every accepted vassal action, also when the kingdom already was a
            // vassal.
            game.territory = sat_add_i32(game.territory, 1);
            push_log_owned(game, name + " swore fealty as your Vassal! (+1 Territory)");
            return;
        case DiplomacyAction::War:
            kingdom.relation = Relation::War;
            // Trust is set to -80 outright, not lowered by an amount; collect_tribute keeps
            // sending raids each period while the relation stays War.
            kingdom.trust = WAR_TRUST;
            push_log_owned(game, "WAR declared on " + name + "! Expect raiding parties!");
            spawn_threats(game, 2, true);
            return;
    }
}

}  // namespace

const char* fmt_diplomacy_action(DiplomacyAction action) {
    switch (action) {
        case DiplomacyAction::Gift: return "Gift";
        case DiplomacyAction::Trade: return "Trade";
        case DiplomacyAction::Alliance: return "Alliance";
        case DiplomacyAction::Vassal: return "Vassal";
        case DiplomacyAction::War: return "War";
    }
    // Reached only when action holds a value outside the five enumerators.
    return "";
}

void apply_diplomacy(GameState& game, EffectSink& effects, DiplomacyAction action, uint32_t kingdom_id) {
    for (Kingdom& kingdom : game.kingdoms) {
        if (kingdom.id == kingdom_id) {
            apply_to_kingdom(game, kingdom, action);
            break;
        }
    }
    // Sent after the local change, and also when no kingdom has the id or the action was refused.
    effects.send_net_command("diplomacy:" + std::to_string(kingdom_id) + ":" + fmt_diplomacy_action(action));
}

void build_catapult(GameState& game, EffectSink& effects) {
    Resources& r = game.resources;
    // A refusal changes nothing and writes no log line, only the status message.
    if (r.wood < 20 || r.stone < 12 || r.gold < 20) {
        effects.set_status_message("Need 20 Wood, 12 Stone & 20 Gold for Catapult!");
        return;
    }
    r.wood -= 20;
    r.stone -= 12;
    r.gold -= 20;

    // The row runs east without end; beyond the map's edge the height of the last column holds.
    const float x = 184.0f + 6.0f * static_cast<float>(game.catapults.size());
    const float z = 184.0f;
    Catapult cat;
    cat.x = x;
    cat.z = z;
    // The catapult stands one unit above the ground height of the column sat_f32_to_i32 gives for
    // x; with two already built, x is 196.
    cat.y = static_cast<float>(ground_height(game.grid, sat_f32_to_i32(x), 184)) + 1.0f;
    cat.id = take_entity_id(game);
    cat.yaw = 0.0f;
    cat.recoil = 0.0f;
    cat.reload = 0.5f;
    game.catapults.push_back(cat);

    push_log(game, "Siege Catapult constructed!");
    effects.send_net_command("build_catapult");
    effects.set_status_message("Siege Catapult deployed!");
}

void assign_job(GameState& game, Job job) {
    // Ids that match no villager are skipped.
    const std::vector<uint32_t> ids = game.selection;
    for (uint32_t id : ids) {
        if (Villager* v = find_villager(game, id)) {
            v->job = job;
            // Overwriting the state drops whatever task the old job had, such as building a site.
            v->state = VillagerState::idle(0.1f);
        }
    }
}

}  // namespace thornmere
