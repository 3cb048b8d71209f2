#pragma once
// Catapults, trade carts, projectiles and particles.

#include "sim/records.hpp"

namespace thornmere {

struct GameState;

inline constexpr float CATAPULT_RANGE_SQ = 9025.0f;  // 95 units
inline constexpr float STONE_GRAVITY = 28.0f;
inline constexpr float CART_SPEED = 8.5f;
inline constexpr float CART_ROUTE_MIN = 8.0f;
inline constexpr float CART_ROUTE_MAX = 375.0f;

// The two ends of the trade route as they stand this tick, each inside the carts' range.
struct TradeRoute {
    float home_x = 0.0f;
    float home_z = 0.0f;
    float far_x = 0.0f;
    float far_z = 0.0f;
};
TradeRoute trade_route(const GameState& game);

// Flight time of a catapult stone to a target this far away.
float stone_flight_time(float distance);

void update_catapults(GameState& game, float t);
void update_trade_carts(GameState& game, float t);
void update_projectiles(GameState& game, float t);
void update_particles(GameState& game, float t);

}  // namespace thornmere
