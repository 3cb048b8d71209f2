/*
 * Checks the per-kind tables. For every kind, the footprint is odd in both directions and the name
 * and u8 value both convert back to the same kind. The test also pins costs, display names, hit
 * points, build time and size. Display names are separate from the names the lookup accepts.
 * Out-of-range input yields an empty optional for the u8 and name lookups, while the hit-point
 * lookup throws std::out_of_range.
 */
#include <gtest/gtest.h>

#include "voxel_grid/building_kind.hpp"

namespace thornmere {
namespace {

TEST(BuildingKind, TablesNamesAndLookups) {
    for (BuildingKind k : ALL_BUILDING_KINDS) {
        const auto fp = building_footprint(k);
        // An odd width and depth give the footprint a single middle column and row.
        EXPECT_EQ(fp.width % 2, 1u) << fmt_building_kind(k);
        EXPECT_EQ(fp.depth % 2, 1u) << fmt_building_kind(k);
        EXPECT_EQ(building_kind_from_name(fmt_building_kind(k)), k);
        EXPECT_EQ(building_kind_from_u8(static_cast<uint8_t>(k)), k);
    }
    EXPECT_EQ(building_cost(BuildingKind::Wall).wood, 0);
    EXPECT_EQ(building_cost(BuildingKind::Farm).stone, 0);
    EXPECT_EQ(building_cost(BuildingKind::Road).wood, 0);
    EXPECT_EQ(building_cost(BuildingKind::Road).stone, 1);
    EXPECT_EQ(fmt_building_kind(BuildingKind::Farm), "Farm");
    EXPECT_EQ(building_display_name(BuildingKind::Farm), "Wheat Farm");
    EXPECT_EQ(building_display_name(BuildingKind::Wall), "Stone Wall");
    EXPECT_EQ(building_display_name(BuildingKind::Manor), "Manor Keep");
    EXPECT_EQ(building_display_name(BuildingKind::Road), "Cobble Road");
    EXPECT_EQ(building_display_name(BuildingKind::Outpost), "Outpost");
    EXPECT_EQ(building_max_hp(BuildingKind::Watchtower), 340.0f);
    EXPECT_EQ(building_build_time(BuildingKind::Campfire), 3.5f);
    EXPECT_EQ(building_size(BuildingKind::Smithy).width, 17);
    EXPECT_EQ(building_size(BuildingKind::Smithy).depth, 15);

    EXPECT_FALSE(building_kind_from_u8(18).has_value());
    // The lookup accepts the short name only, not the display name.
    EXPECT_FALSE(building_kind_from_name("Wheat Farm").has_value());
    EXPECT_THROW(building_max_hp(static_cast<BuildingKind>(200)), std::out_of_range);
}

}  // namespace
}  // namespace thornmere
