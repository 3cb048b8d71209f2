#pragma once
// The eighteen building kinds and their per-kind tables. Both the voxel world and the
// simulation include this header, so it depends on nothing of either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace thornmere {

enum class BuildingKind : uint8_t {
    Campfire = 0,
    Cottage = 1,
    Storage = 2,
    Well = 3,
    Woodcutter = 4,
    Farm = 5,
    Smithy = 6,
    Wall = 7,
    Watchtower = 8,
    Manor = 9,
    Road = 10,
    Sawmill = 11,
    Windmill = 12,
    Bakery = 13,
    Weaver = 14,
    Market = 15,
    Apothecary = 16,
    Outpost = 17,
};
inline constexpr size_t BUILDING_KIND_COUNT = 18;

struct BuildingKindInfo {
    std::string_view name;          // variant name: save file and command texts
    std::string_view display_name;  // HUD and log
    int32_t width;                  // footprint along x
    int32_t depth;                  // footprint along z
    int32_t wood;
    int32_t stone;
    float max_hp;
    float build_time;  // units of work
};

inline constexpr std::array<BuildingKindInfo, BUILDING_KIND_COUNT> BUILDING_KINDS = {{
    {"Campfire", "Campfire", 7, 7, 4, 2, 80.0f, 3.5f},
    {"Cottage", "Cottage", 15, 15, 10, 4, 160.0f, 9.0f},
    {"Storage", "Storage", 15, 13, 12, 4, 160.0f, 9.0f},
    {"Well", "Well", 11, 11, 4, 10, 160.0f, 6.0f},
    {"Woodcutter", "Woodcutter", 15, 13, 8, 2, 160.0f, 7.0f},
    {"Farm", "Wheat Farm", 19, 19, 10, 0, 160.0f, 8.0f},
    {"Smithy", "Smithy", 17, 15, 14, 12, 160.0f, 12.0f},
    {"Wall", "Stone Wall", 11, 11, 0, 6, 280.0f, 4.5f},
    {"Watchtower", "Watchtower", 13, 13, 6, 16, 340.0f, 14.0f},
    {"Manor", "Manor Keep", 25, 25, 30, 28, 500.0f, 24.0f},
    {"Road", "Cobble Road", 7, 7, 0, 1, 80.0f, 1.5f},
    {"Sawmill", "Sawmill", 15, 13, 12, 6, 160.0f, 10.0f},
    {"Windmill", "Windmill", 13, 13, 16, 10, 160.0f, 14.0f},
    {"Bakery", "Bakery", 15, 13, 10, 12, 160.0f, 10.0f},
    {"Weaver", "Weaver", 15, 13, 12, 4, 160.0f, 9.0f},
    {"Market", "Market", 17, 15, 18, 8, 160.0f, 12.0f},
    {"Apothecary", "Apothecary", 15, 13, 12, 8, 160.0f, 10.0f},
    {"Outpost", "Outpost", 15, 15, 22, 16, 340.0f, 14.0f},
}};

inline constexpr std::array<BuildingKind, BUILDING_KIND_COUNT> ALL_BUILDING_KINDS = {
    BuildingKind::Campfire,   BuildingKind::Cottage, BuildingKind::Storage, BuildingKind::Well,
    BuildingKind::Woodcutter, BuildingKind::Farm,    BuildingKind::Smithy,  BuildingKind::Wall,
    BuildingKind::Watchtower, BuildingKind::Manor,   BuildingKind::Road,    BuildingKind::Sawmill,
    BuildingKind::Windmill,   BuildingKind::Bakery,  BuildingKind::Weaver,  BuildingKind::Market,
    BuildingKind::Apothecary, BuildingKind::Outpost,
};

// Every table lookup goes through here. A kind byte can come from a save file or a
// network command; an out-of-range value throws std::out_of_range instead of reading past
// the table. Convert raw bytes with building_kind_from_u8 first.
constexpr const BuildingKindInfo& building_kind_info(BuildingKind kind) {
    return BUILDING_KINDS.at(static_cast<size_t>(kind));
}

constexpr std::optional<BuildingKind> building_kind_from_u8(uint8_t value) {
    if (value >= BUILDING_KIND_COUNT) return std::nullopt;
    return static_cast<BuildingKind>(value);
}

// Variant name ("Farm", "Manor", ...) back to the kind.
constexpr std::optional<BuildingKind> building_kind_from_name(std::string_view name) {
    for (size_t i = 0; i < BUILDING_KIND_COUNT; ++i)
        if (BUILDING_KINDS[i].name == name) return static_cast<BuildingKind>(i);
    return std::nullopt;
}

struct BuildingSize {
    int32_t width;
    int32_t depth;
};
struct BuildingFootprint {
    uint32_t width;
    uint32_t depth;
};
struct BuildingCost {
    int32_t wood;
    int32_t stone;
};

constexpr BuildingSize building_size(BuildingKind kind) {
    const auto& k = building_kind_info(kind);
    return {k.width, k.depth};
}
constexpr BuildingFootprint building_footprint(BuildingKind kind) {
    const auto& k = building_kind_info(kind);
    return {static_cast<uint32_t>(k.width), static_cast<uint32_t>(k.depth)};
}
constexpr BuildingCost building_cost(BuildingKind kind) {
    const auto& k = building_kind_info(kind);
    return {k.wood, k.stone};
}
constexpr float building_max_hp(BuildingKind kind) { return building_kind_info(kind).max_hp; }
constexpr float building_build_time(BuildingKind kind) { return building_kind_info(kind).build_time; }
constexpr std::string_view fmt_building_kind(BuildingKind kind) { return building_kind_info(kind).name; }
constexpr std::string_view building_display_name(BuildingKind kind) {
    return building_kind_info(kind).display_name;
}

}  // namespace thornmere
