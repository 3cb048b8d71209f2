/*
 * Runs the settlement's timed events, each taking the elapsed time t and owning one timer in
 * GameState, with one timer per kingdom for tribute. A shared countdown decides when an event is
 * due; the event then checks its own conditions, and a due event whose conditions fail is skipped
 * for a whole period. All randomness comes from the game's one stream, so the order in which these
 * run and how many draws they make shape every later random choice.
 */
#include "sim/events.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "sim/game_state.hpp"
#include "sim/threats.hpp"
#include "sim/villagers.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// Counts the timer down; when it runs out it restarts at the full period (the overshoot is
// dropped) and the caller's event is due.
bool countdown(float& timer, float t, float period) {
    // Example: timer 0.5 and t 2 give -1.5, so the event fires and the timer restarts at the full
    // period, not at period minus 1.5; a t spanning several periods still fires only once.
    timer -= t;
    if (timer > 0.0f) return false;
    timer = period;
    return true;
}

}  // namespace

void collect_tribute(GameState& game, float t) {
    for (std::size_t k = 0; k < game.kingdoms.size(); ++k) {
        // The relation is read when the timer runs out, so a relation changed mid-period counts
        // for the whole payout.
        if (!countdown(game.kingdoms[k].tribute_timer, t, TRIBUTE_PERIOD)) continue;
        const Kingdom& kingdom = game.kingdoms[k];
        switch (kingdom.relation) {
            case Relation::TradePartner:
            case Relation::Alliance:
                // Trade partners and allies pay 8 gold without a log line; Neutral and
                // NonAggression yield nothing.
                game.resources.gold = sat_add_i32(game.resources.gold, 8);
                break;
            case Relation::Vassal:
                game.resources.gold = sat_add_i32(game.resources.gold, 14);
                push_log_owned(game, "Vassal " + kingdom.name + " delivered 14 Gold tribute!");
                break;
            case Relation::War:
                push_log_owned(game, kingdom.name + " launched a raiding party!");
                spawn_threats(game, 2, true);
                break;
            default:
                break;
        }
    }
}

void admit_traveler(GameState& game, float t) {
    if (!countdown(game.traveler_timer, t, TRAVELER_PERIOD)) return;
    const std::size_t before = game.villagers.size();
    // The timer has already restarted, so a full settlement or food under 6 loses this traveler
    // and waits another 28 s; the food is checked but not spent.
    if (static_cast<int64_t>(before) >= housing_capacity(game) || game.resources.food < 6) return;

    const float r = rand_unit(game);
    // With r in [0, 1] the traveler appears at z 236 and x between 185 and 199.
    spawn_villager(game, 192.0f + (r - 0.5f) * 14.0f, 236.0f, Job::Free, 1);
    // The newcomer is the one just appended; an id lookup could land on an older villager
    // restored from a save with the same id.
    Villager& traveler = game.villagers.back();
    traveler.state = VillagerState::moving(192.0f, 196.0f);
    push_log_owned(game, "Traveler " + traveler.name + " has joined your settlement!");
    // Only the crossing is announced: the step from 9 to 10 villagers, never again while the count
    // stays at 10 or more.
    if (before < 10 && game.villagers.size() >= 10) {
        push_log(game, "Milestone! 10 Villagers: Village tier reached!");
    }
}

void raise_new_generation(GameState& game, float t) {
    if (!countdown(game.generation_timer, t, GENERATION_PERIOD)) return;
    const std::size_t population = game.villagers.size();
    // A birth needs two villagers, a free place in housing and, below, an average mood of at least
    // 70.
    if (population <= 1 || static_cast<int64_t>(population) >= housing_capacity(game)) return;

    float mood_sum = 0.0f;
    uint32_t highest_generation = 0;
    for (const Villager& v : game.villagers) {
        mood_sum += v.mood;
        highest_generation = std::max(highest_generation, v.generation);
    }
    // The negated form also refuses a NaN average.
    if (!(mood_sum / static_cast<float>(population) >= 70.0f)) return;

    // A generation read from a save file may sit at the top of the range; stay there rather
    // than wrap to 0, which would turn the newborn into a settler.
    const uint32_t generation = highest_generation == std::numeric_limits<uint32_t>::max()
                                    ? highest_generation
                                    : highest_generation + 1;
    // The child belongs to the generation after the highest living one: villagers of generations 1
    // and 3 give a child of generation 4.
    spawn_villager(game, 192.0f, 192.0f, Job::Free, generation);
    const Villager& child = game.villagers.back();
    push_log_owned(game, "New generation! " + child.name + " " + child.family_name + " (Gen " +
                             std::to_string(child.generation) + ") grew up in the village!");
}

void roll_random_event(GameState& game, float t) {
    if (!countdown(game.event_timer, t, EVENT_PERIOD)) return;
    // One draw picks among five cases by its remainder modulo 5.
    switch (rng_next(game) % 5) {
        case 0:
            game.resources.food =
                std::min(sat_add_i32(game.resources.food, 12), storage_capacity(game));
            push_log(game, "Event: Harvest Festival! +12 Food & high spirits!");
            break;
        case 1:
            game.resources.gold = sat_add_i32(game.resources.gold, 18);
            push_log(game, "Event: Wandering Merchant visited! +18 Gold!");
            break;
        case 2:
            game.weather = Weather::Rain;
            push_log(game, "Event: Passing storm \xE2\x80\x94 villagers seek warm hearths.");
            break;
        case 3:
            // The first villager in list order falls ill, even one already sick; with no villagers
            // the draw is spent and nothing happens.
            if (!game.villagers.empty()) {
                Villager& first = game.villagers.front();
                first.sick = true;
                push_log_owned(game, "Event: " + first.name +
                                         " fell ill! Assign a Healer or build an Apothecary!");
            }
            break;
        default:
            // Wolves need more than three villagers; otherwise the event passes with no effect.
            if (game.villagers.size() > 3) {
                push_log(game, "Event: Wild wolves spotted near the forest edge!");
                spawn_threats(game, 1, false);
            }
            break;
    }
}

void roll_raid(GameState& game, float t) {
    // A hamlet of three or fewer is beneath the raiders' notice: the countdown waits.
    if (game.villagers.size() <= 3) return;
    if (!countdown(game.raid_timer, t, RAID_PERIOD)) return;
    // Days 1 and 2 bring a single wolf; from day 3 on, two threats with the flag War raids also
    // use.
    if (game.day <= 2) {
        spawn_threats(game, 1, false);
        push_log(game, "Warning: A wild wolf is prowling nearby!");
    } else {
        spawn_threats(game, 2, true);
        push_log(game, "Alert: Siege raiders approaching the walls!");
    }
}

}  // namespace thornmere
