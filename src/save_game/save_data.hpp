#pragma once
// The save file's records: a summary of the world (name, clock, stocks, kingdoms, where each
// building stands, who each villager is), its pretty JSON text and its strict reader.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "save_game/json_reader.hpp"
#include "sim/game_state.hpp"
#include "sim/records.hpp"

namespace thornmere {

struct SaveBuilding {
    BuildingKind kind = BuildingKind::Campfire;
    int32_t ox = 0;
    int32_t oz = 0;
    bool complete = false;

    bool operator==(const SaveBuilding&) const = default;
};

struct SaveVillager {
    std::string name;
    std::string family_name;
    uint32_t generation = 0;
    uint32_t age = 0;
    Job job = Job::Free;
    float x = 0.0f;
    float z = 0.0f;

    bool operator==(const SaveVillager&) const = default;
};

struct SaveData {
    std::string settlement_name;
    uint32_t day = 0;
    float time_of_day = 0.0f;
    Resources resources;
    std::vector<Kingdom> kingdoms;
    std::vector<SaveBuilding> buildings;
    std::vector<SaveVillager> villagers;
};

// Variant names in value order, as stored.
extern const std::array<std::string_view, 18> BUILDING_KIND_NAMES;
extern const std::array<std::string_view, 11> JOB_NAMES;
extern const std::array<std::string_view, 6> RELATION_NAMES;

// Copies the saved part of the game; the game is not changed.
SaveData make_save_data(const GameState& game);

// The pretty-printed file text (no final line feed). Laying out stops soon after the text has
// grown past `max_bytes`: a result longer than that is cut short and no save.
std::string write_save_data_text(const SaveData& data, uint64_t max_bytes = UINT64_MAX);

// The whole file text in, the record or the positioned refusal out.
JsonResult<SaveData> read_save_data(std::string_view text);

}  // namespace thornmere
