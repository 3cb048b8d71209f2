#include "sim/tick.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "sim/events.hpp"
#include "sim/machines.hpp"
#include "sim/production.hpp"
#include "sim/threats.hpp"
#include "sim/villager_tasks.hpp"

namespace thornmere {

namespace {

constexpr float HOURS_PER_DAY = 24.0f;

// Season index of a day: three days a season, four seasons a year. Day 0 (only reachable
// through a corrupt save) counts as day 1 rather than wrapping below zero.
Season season_of_day(uint32_t day) {
    const uint32_t since_first = day == 0 ? 0u : day - 1u;
    return static_cast<Season>((since_first / 3u) % 4u);
}

}  // namespace

bool is_night(float time_of_day) { return time_of_day > 20.5f || time_of_day < 6.0f; }

void sim_tick(GameState& game, float dt) {
    // A NaN step counts as paused: it fails the test below like zero does.
    const float step = dt * game.game_speed;
    if (!(step > 0.0f)) return;
    const float t = std::min(step, MAX_TICK_SECONDS);

    advance_clock(game, t);
    update_weather(game, t);
    const std::vector<TowerSource> towers = run_production(game, t);
    fire_watchtowers(game, towers);
    collect_tribute(game, t);
    admit_traveler(game, t);
    raise_new_generation(game, t);
    roll_random_event(game, t);
    roll_raid(game, t);
    update_villagers(game, t);
    update_catapults(game, t);
    update_trade_carts(game, t);
    update_projectiles(game, t);
    update_threats(game, t);
    update_particles(game, t);
}

void advance_clock(GameState& game, float t) {
    game.time_of_day += HOURS_PER_SECOND * t;
    if (std::isnan(game.time_of_day)) {
        // Nothing sensible to wrap; restart the day at midnight without counting one.
        game.time_of_day = 0.0f;
        return;
    }
    if (game.time_of_day < 0.0f) {
        // A saved clock below zero is wrapped into the day, and no day passes for it.
        game.time_of_day = std::fmod(game.time_of_day, HOURS_PER_DAY) + HOURS_PER_DAY;
        if (!(game.time_of_day < HOURS_PER_DAY)) game.time_of_day = 0.0f;
        return;
    }
    if (game.time_of_day < HOURS_PER_DAY) return;

    // A clock far beyond 24 (saved or corrupt) is wrapped at once and counts one day, so
    // days do not pass on every tick until it has run down.
    game.time_of_day = std::fmod(game.time_of_day, HOURS_PER_DAY);
    if (!(game.time_of_day >= 0.0f && game.time_of_day < HOURS_PER_DAY)) game.time_of_day = 0.0f;
    if (game.day < std::numeric_limits<uint32_t>::max()) game.day += 1;

    const Season s = season_of_day(game.day);
    if (s == game.season) {
        push_log_owned(game, "Day " + std::to_string(game.day) + " dawns!");
    } else {
        game.season = s;
        push_log_owned(game, std::string("Season changed to ") + season_name(s) + "!");
    }
    if (game.day % 4u == 0u) {
        for (Villager& v : game.villagers) v.age += 1;
    }
}

void update_weather(GameState& game, float t) {
    game.weather_timer -= t;
    if (game.weather_timer > 0.0f) return;
    game.weather_timer = 40.0f + 35.0f * rand_unit(game);
    const float r = rand_unit(game);
    Weather w = Weather::Sunny;
    switch (game.season) {
        case Season::Summer:
            if (r < 0.15f) w = Weather::Rain;
            break;
        case Season::Winter:
            if (r < 0.65f) w = Weather::Snow;
            break;
        default:
            if (r < 0.35f) w = Weather::Rain;
            break;
    }
    game.weather = w;
    if (w != Weather::Sunny) {
        push_log_owned(game, std::string("Weather shift: ") + weather_name(w) + " has begun.");
    }
}

}  // namespace thornmere
