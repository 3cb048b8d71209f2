#pragma once
// The one form in which the interface asks the game to act: HUD click regions, the minimap
// and hotkeys produce a GameAction, and the shell carries it out. Kept free of any other
// HUD header so the shell and the hit tests can share it.

#include <bit>
#include <cstdint>

namespace thornmere {

enum class GameActionKind : uint8_t {
    SelectTab = 0,
    SelectBuilding = 1,
    SelectTool = 2,
    ClearSelection = 3,
    SetSpeed = 4,
    AssignJob = 5,
    CycleFormation = 6,
    ToggleTiltShift = 7,
    MinimapJump = 8,
    Diplomacy = 9,
    BuildCatapult = 10,
    HostSession = 11,
    JoinSession = 12,
    SaveGame = 13,
    LoadGame = 14,
    OpenRename = 15,
    OpenChat = 16,
};

// Kind byte meaning "no action" (a click that hits no control).
inline constexpr uint8_t GAME_ACTION_NONE = 255;

// 12 bytes: kind, arg, then an 8-byte payload read either as one 32-bit value (`value`:
// f32 game speed or u32 kingdom id) or as a point (f32 x, f32 z) whose x shares the bits
// of `value`.
struct GameAction {
    uint8_t kind = GAME_ACTION_NONE;
    uint8_t arg = 0;
    uint32_t value = 0;
    float point_z = 0.0f;

    static constexpr GameAction none() { return GameAction{}; }
    static constexpr GameAction make(GameActionKind k, uint8_t a = 0) {
        GameAction g;
        g.kind = static_cast<uint8_t>(k);
        g.arg = a;
        return g;
    }
    static constexpr GameAction speed(float s) {
        GameAction g = make(GameActionKind::SetSpeed);
        g.value = std::bit_cast<uint32_t>(s);
        return g;
    }
    static constexpr GameAction diplomacy(uint8_t diplomacy_action, uint32_t kingdom_id) {
        GameAction g = make(GameActionKind::Diplomacy, diplomacy_action);
        g.value = kingdom_id;
        return g;
    }
    static constexpr GameAction minimap_jump(float x, float z) {
        GameAction g = make(GameActionKind::MinimapJump);
        g.value = std::bit_cast<uint32_t>(x);
        g.point_z = z;
        return g;
    }

    constexpr bool is_none() const { return kind == GAME_ACTION_NONE; }
    constexpr bool is(GameActionKind k) const { return kind == static_cast<uint8_t>(k); }
    constexpr float value_f32() const { return std::bit_cast<float>(value); }
    constexpr float point_x() const { return std::bit_cast<float>(value); }

    friend constexpr bool operator==(const GameAction&, const GameAction&) = default;
};

static_assert(sizeof(GameAction) == 12);

}  // namespace thornmere
