/*
 * Checks building_blueprint for every BuildingKind against a table of expected values: entry
 * count, lowest and highest layer, and count per material. It also checks that every entry stays
 * inside building_size and that entries are sorted by (dy, dz, dx). A list may name the same cell
 * more than once. written() replays the list in order so the later entry decides the material, and
 * the tests pin which material wins at chosen cells, including the production order of equal keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "voxel_grid/blueprints.hpp"

namespace thornmere {
namespace {

using V = VoxelType;
using Counts = std::map<V, int>;

// Material counts include repeated cells, so they sum to entries. Example: Campfire has 9 + 8 + 5
// + 4 + 3 + 2 = 31.
struct KindCase {
    BuildingKind kind;
    size_t entries;
    int dy_min, dy_max;
    Counts counts;
};

// The first test requires one row per kind, so adding a kind means adding a row here. Farm reaches
// one layer below the base, and Road lies entirely at dy -1, with 24 + 16 + 9 = 49 entries.
const KindCase KIND_CASES[] = {
    {BuildingKind::Campfire, 31, 0, 3,
     {{V::Wood, 9}, {V::PaleStone, 8}, {V::Ember, 5}, {V::IronOre, 4}, {V::DarkWood, 3}, {V::Flame, 2}}},
    {BuildingKind::Cottage, 770, 0, 16,
     {{V::Plaster, 154}, {V::IronOre, 125}, {V::DarkWood, 111}, {V::Cobble, 104}, {V::Blue, 96},
      {V::LightBlue, 73}, {V::PaleStone, 57}, {V::Wood, 28}, {V::Lantern, 22}}},
    {BuildingKind::Storage, 644, 0, 12,
     {{V::LightWood, 167}, {V::Red, 130}, {V::Wood, 129}, {V::LightBlue, 65}, {V::DarkWood, 64},
      {V::IronOre, 52}, {V::PaleStone, 25}, {V::Straw, 12}}},
    {BuildingKind::Well, 200, 0, 11,
     {{V::Cobble, 57}, {V::IronOre, 56}, {V::Blue, 42}, {V::PaleStone, 16}, {V::DarkWood, 10},
      {V::Water, 9}, {V::LightBlue, 7}, {V::LightWood, 3}}},
    {BuildingKind::Woodcutter, 550, 0, 11,
     {{V::Wood, 163}, {V::Cobble, 130}, {V::Blue, 88}, {V::Dirt, 65}, {V::DarkWood, 33},
      {V::LightBlue, 33}, {V::IronOre, 29}, {V::LightWood, 7}, {V::Lantern, 2}}},
    {BuildingKind::Farm, 883, -1, 9,
     {{V::Farmland, 240}, {V::Straw, 167}, {V::Stem, 125}, {V::Wood, 99}, {V::DarkWood, 75},
      {V::Red, 64}, {V::Cobble, 49}, {V::LightWood, 46}, {V::IronOre, 18}}},
    {BuildingKind::Smithy, 827, 0, 16,
     {{V::Cobble, 195}, {V::PaleStone, 173}, {V::Blue, 120}, {V::IronOre, 117}, {V::Plaster, 115},
      {V::DarkWood, 56}, {V::LightBlue, 39}, {V::Ember, 9}, {V::Slate, 2}, {V::Flame, 1}}},
    {BuildingKind::Wall, 1282, 0, 11, {{V::PaleStone, 798}, {V::IronOre, 363}, {V::Cobble, 121}}},
    {BuildingKind::Watchtower, 1055, 0, 26,
     {{V::PaleStone, 524}, {V::IronOre, 390}, {V::LightBlue, 68}, {V::Blue, 56}, {V::Lantern, 8},
      {V::DarkWood, 5}, {V::Gold, 4}}},
    {BuildingKind::Manor, 2463, 0, 30,
     {{V::PaleStone, 855}, {V::IronOre, 702}, {V::Blue, 246}, {V::Cobble, 184}, {V::Plaster, 176},
      {V::DarkWood, 164}, {V::LightBlue, 87}, {V::Lantern, 40}, {V::Gold, 9}}},
    {BuildingKind::Road, 49, -1, -1, {{V::IronOre, 24}, {V::Cobble, 16}, {V::PaleStone, 9}}},
    {BuildingKind::Sawmill, 481, 0, 11,
     {{V::LightWood, 156}, {V::Blue, 88}, {V::Cobble, 65}, {V::DarkWood, 56}, {V::Wood, 56},
      {V::LightBlue, 55}, {V::IronOre, 5}}},
    {BuildingKind::Windmill, 563, 0, 20,
     {{V::Plaster, 204}, {V::PaleStone, 124}, {V::Cobble, 101}, {V::Blue, 83}, {V::Wood, 41},
      {V::DarkWood, 5}, {V::Lantern, 4}, {V::LightBlue, 1}}},
    {BuildingKind::Bakery, 627, 0, 14,
     {{V::Cobble, 195}, {V::PaleStone, 132}, {V::Plaster, 118}, {V::Blue, 96}, {V::LightBlue, 36},
      {V::Red, 18}, {V::Wood, 16}, {V::DarkWood, 12}, {V::Lantern, 4}}},
    {BuildingKind::Weaver, 510, 0, 11,
     {{V::Plaster, 142}, {V::Cobble, 117}, {V::Red, 80}, {V::Grass, 78}, {V::LightBlue, 30},
      {V::IronOre, 28}, {V::LightWood, 19}, {V::DarkWood, 8}, {V::Snow, 6}, {V::Lantern, 2}}},
    {BuildingKind::Market, 524, 0, 9,
     {{V::Cobble, 128}, {V::PaleStone, 127}, {V::Wood, 60}, {V::DarkWood, 49}, {V::Gold, 41},
      {V::Plaster, 40}, {V::Blue, 30}, {V::Red, 30}, {V::Berry, 9}, {V::Straw, 9}, {V::LightBlue, 1}}},
    {BuildingKind::Apothecary, 566, 0, 11,
     {{V::Cobble, 195}, {V::Plaster, 167}, {V::Blue, 104}, {V::LightBlue, 39}, {V::PaleStone, 33},
      {V::DarkWood, 12}, {V::Wood, 6}, {V::Leaves, 4}, {V::Lantern, 4}, {V::FlowerPink, 2}}},
    {BuildingKind::Outpost, 578, 0, 18,
     {{V::Cobble, 121}, {V::PaleStone, 113}, {V::Blue, 112}, {V::IronOre, 104}, {V::Plaster, 96},
      {V::DarkWood, 18}, {V::LightBlue, 10}, {V::Lantern, 3}, {V::Gold, 1}}},
};

// The final material of each voxel when the list is written in order.
std::map<std::tuple<int, int, int>, V> written(const std::vector<BlueprintVoxel>& bp) {
    std::map<std::tuple<int, int, int>, V> out;
    // operator[] overwrites, so the last entry for a cell wins and the map size is the number of
    // distinct cells.
    for (const BlueprintVoxel& b : bp) out[{b.dx, b.dy, b.dz}] = b.voxel;
    return out;
}

TEST(Blueprints, EveryKindHasItsEntriesMaterialsLayersAndFootprint) {
    ASSERT_EQ(std::size(KIND_CASES), BUILDING_KIND_COUNT);
    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(std::string(fmt_building_kind(c.kind)));
        const auto bp = building_blueprint(c.kind);
        EXPECT_EQ(bp.size(), c.entries);
        Counts counts;
        // The sentinels are replaced by the first entry's dy.
        int lo = 99, hi = -99;
        const BuildingSize size = building_size(c.kind);
        for (const BlueprintVoxel& b : bp) {
            counts[b.voxel]++;
            lo = std::min(lo, b.dy);
            hi = std::max(hi, b.dy);
            // Only dx and dz are bounded by the footprint; dy may go below zero.
            EXPECT_TRUE(b.dx >= 0 && b.dx < size.width && b.dz >= 0 && b.dz < size.depth)
                << b.dx << "," << b.dy << "," << b.dz;
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(lo, c.dy_min);
        EXPECT_EQ(hi, c.dy_max);
        // With < as the comparison, equal keys may sit next to each other, which allows repeated
        // cells.
        EXPECT_TRUE(std::is_sorted(bp.begin(), bp.end(), [](const BlueprintVoxel& a, const BlueprintVoxel& b) {
            return std::tie(a.dy, a.dz, a.dx) < std::tie(b.dy, b.dz, b.dx);
        }));
        EXPECT_EQ(bp.front().dy, c.dy_min) << "the lowest layer comes first";
    }
}

TEST(Blueprints, CampfireCentreKeepsProductionOrder) {
    const auto bp = building_blueprint(BuildingKind::Campfire);
    std::vector<V> centre;
    for (const BlueprintVoxel& b : bp)
        if (b.dx == 3 && b.dy == 0 && b.dz == 3) centre.push_back(b.voxel);
    // Both entries share the key (3, 0, 3). Their order matches the sequence in which they were
    // produced, so the sort has to keep equal keys in order.
    EXPECT_EQ(centre, (std::vector<V>{V::DarkWood, V::Wood}));
    EXPECT_EQ((written(bp)[{3, 0, 3}]), V::Wood);
}

TEST(Blueprints, RepeatedVoxelsEndWithTheLaterEntry) {
    const auto manor = building_blueprint(BuildingKind::Manor);
    auto m = written(manor);
    // 2463 entries over 2354 distinct cells means 109 entries are overwritten by later ones.
    EXPECT_EQ(m.size(), 2354u);
    int corner_zone = 0;
    for (int dy = 1; dy <= 9; ++dy)
        for (int dz = 3; dz <= 21; ++dz)
            for (int dx = 3; dx <= 21; ++dx) {
                const bool ring = dx == 3 || dx == 21 || dz == 3 || dz == 21;
                // On each layer, each corner of the 3..21 ring has three cells in its 2×2 zone,
                // for example (3,3), (3,4) and (4,3). That is 12 per layer, and over 9 layers 108.
                const bool zone = (dx <= 4 || dx >= 20) && (dz <= 4 || dz >= 20);
                if (!ring || !zone) continue;
                ++corner_zone;
                EXPECT_EQ((m[{dx, dy, dz}]), V::PaleStone) << dx << "," << dy << "," << dz;
            }
    EXPECT_EQ(corner_zone, 108);
    EXPECT_EQ((m[{12, 23, 12}]), V::PaleStone);

    auto bakery = written(building_blueprint(BuildingKind::Bakery));
    EXPECT_EQ((bakery[{12, 10, 4}]), V::Blue);
    EXPECT_EQ((bakery[{12, 5, 5}]), V::PaleStone);

    auto cottage = written(building_blueprint(BuildingKind::Cottage));
    EXPECT_EQ((cottage[{10, 11, 4}]), V::PaleStone);  // the chimney follows the roof cell
}

TEST(Blueprints, SortedOrderRunsByLayerThenRowThenColumn) {
    const auto cottage = building_blueprint(BuildingKind::Cottage);
    EXPECT_EQ(cottage[0], (BlueprintVoxel{0, 0, 0, V::Cobble}));
    // Entry 15 is the first in row dz 1, so the first 15 entries make up row dz 0 of layer 0.
    EXPECT_EQ(cottage[15], (BlueprintVoxel{0, 0, 1, V::Cobble}));
    const auto farm = building_blueprint(BuildingKind::Farm);
    EXPECT_EQ(farm[0].dy, -1);
    // A fresh list each call.
    EXPECT_EQ(building_blueprint(BuildingKind::Farm), farm);
}

}  // namespace
}  // namespace thornmere
