/*
 * Runs terraform_brush's four tools on small hand-built patches of terrain and checks exactly
 * which voxels each tool writes. flat lays down uniform columns, and changed counts the bytes that
 * differ from a saved copy of the voxels. Further tests cover the tool names and captions and the
 * byte-to-tool conversion. They also check that brush offsets clamp at the grid edge, even for
 * extreme centres, and that an unknown tool value writes nothing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "voxel_grid/terraform.hpp"

namespace thornmere {
namespace {

using V = VoxelType;

// Solid columns of height h (Dirt with a Grass top) over a square of columns.
void flat(VoxelGrid& g, int x0, int x1, int z0, int z1, int h, V top = V::Grass) {
    // A column of height h gets Dirt at y 0..h-1 and the top material at y h itself, so
    // ground_height reports h; both the x and z bounds are inclusive.
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            for (int y = 0; y < h; ++y) g.voxels[voxel_index(x, y, z)] = static_cast<uint8_t>(V::Dirt);
            g.voxels[voxel_index(x, h, z)] = static_cast<uint8_t>(top);
        }
}

// Counts voxel bytes that differ from before; before must hold at least VOXEL_COUNT entries, as
// any copy of a grid's voxels does.
int changed(const VoxelGrid& a, const std::vector<uint8_t>& before) {
    int n = 0;
    for (size_t i = 0; i < VOXEL_COUNT; ++i) n += a.voxels[i] != before[i];
    return n;
}

TEST(Terraform, NamesAndCaptions) {
    const std::pair<const char*, const char*> expected[] = {
        {"Raise", "Raise Hill"}, {"Lower", "Dig Moat"}, {"Flatten", "Flatten"}, {"DigCave", "Dig Cave"}};
    // Tool values 0 to 3 map in order to Raise, Lower, Flatten and DigCave.
    for (uint8_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fmt_terraform_tool(static_cast<TerraformTool>(i)), expected[i].first);
        EXPECT_EQ(terraform_tool_caption(static_cast<TerraformTool>(i)), expected[i].second);
    }
    // NO_TERRAFORM_TOOL decodes to no tool, while 3 is still a valid tool.
    EXPECT_FALSE(terraform_tool_from_u8(NO_TERRAFORM_TOOL).has_value());
    EXPECT_EQ(terraform_tool_from_u8(3), TerraformTool::DigCave);
}

TEST(Terraform, RaiseGrowsEveryColumnOfTheDisc) {
    VoxelGrid g;
    flat(g, 90, 110, 90, 110, 20);
    const auto before = g.voxels;
    terraform_brush(g, TerraformTool::Raise, 100, 100);
    // Each disc column changes exactly two voxels: the old Grass top turns to Dirt and the Air
    // above turns to Grass. So 162 means 81 columns, which matches the offsets within distance 5
    // of the centre, with (105, 100) inside and (104, 104) outside.
    EXPECT_EQ(changed(g, before), 162);
    EXPECT_EQ(voxel_at(g, 105, 20, 100), V::Dirt);
    EXPECT_EQ(voxel_at(g, 105, 21, 100), V::Grass);
    EXPECT_EQ(voxel_at(g, 104, 21, 104), V::Air) << "outside the disc";

    struct Case {
        int height;
        int expect_top;
        V expect_material;
    };
    // One pass on each height: 30 and 24 grow by one but end with different top materials, while
    // 50 and 55 do not grow, so 50 acts as a ceiling.
    for (const Case c : {Case{30, 31, V::Stone}, Case{24, 25, V::Grass}, Case{50, 50, V::Stone},
                         Case{55, 55, V::Dirt}}) {
        VoxelGrid h;
        flat(h, 195, 205, 195, 205, c.height);
        terraform_brush(h, TerraformTool::Raise, 200, 200);
        EXPECT_EQ(ground_height(h, 200, 200), c.expect_top) << c.height;
        EXPECT_EQ(voxel_at(h, 200, c.expect_top, 200), c.expect_material) << c.height;
        // In the 55 case the voxel at the ceiling height 50 is also expected to be Stone, under a
        // Dirt top.
        if (c.height == 55) {
            EXPECT_EQ(voxel_at(h, 200, 50, 200), V::Stone);
        }
    }
}

TEST(Terraform, LowerDigsDownToFirstWater) {
    struct Case {
        int height;
        V at_top, below, above;
    };
    // Each row gives the expected voxel at the old top, one below it and one above it after a
    // single Lower; the height 4 column must come out unchanged.
    const Case cases[] = {
        {4, V::Grass, V::Dirt, V::Air},    // too low: nothing
        {12, V::Water, V::Sand, V::Air},
        {13, V::Air, V::Sand, V::Air},
        {20, V::Air, V::Dirt, V::Air},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        VoxelGrid g;
        flat(g, 90, 110, 90, 110, c.height);
        // The Stem above the top checks that Lower also clears what stands on the column, except
        // in the unchanged height 4 case.
        g.voxels[voxel_index(100, c.height + 1, 100)] = static_cast<uint8_t>(V::Stem);  // something standing on top
        const auto before = g.voxels;
        terraform_brush(g, TerraformTool::Lower, 100, 100);
        EXPECT_EQ(voxel_at(g, 100, c.height, 100), c.at_top);
        EXPECT_EQ(voxel_at(g, 100, c.height - 1, 100), c.below);
        EXPECT_EQ(voxel_at(g, 100, c.height + 1, 100), c.height == 4 ? V::Stem : c.above);
        if (c.height == 4) {
            EXPECT_EQ(changed(g, before), 0);
        }
        if (c.height == 12) {
            const auto moat = g.voxels;
            terraform_brush(g, TerraformTool::Lower, 100, 100);
            EXPECT_EQ(changed(g, moat), 0) << "never digs below the first water";
        }
    }
}

TEST(Terraform, FlattenLevelsToCentreHeight) {
    VoxelGrid g;
    flat(g, 90, 110, 90, 110, 20);
    // The centre (100, 100) stays at 20, which makes 20 the target; column 103 sticks up to 25 and
    // column 97 sits down at 17.
    flat(g, 103, 103, 100, 100, 25);
    flat(g, 97, 97, 100, 100, 17);
    // Leaves at 26 and 28, with Air at 27 between them, show how far above the old top 25 Flatten
    // clears.
    g.voxels[voxel_index(103, 26, 100)] = static_cast<uint8_t>(V::Leaves);
    g.voxels[voxel_index(103, 28, 100)] = static_cast<uint8_t>(V::Leaves);
    terraform_brush(g, TerraformTool::Flatten, 100, 100);
    for (int y = 21; y <= 27; ++y) EXPECT_EQ(voxel_at(g, 103, y, 100), V::Air) << y;
    EXPECT_EQ(voxel_at(g, 103, 28, 100), V::Leaves) << "only two above the old top are cleared";
    EXPECT_EQ(voxel_at(g, 103, 20, 100), V::Grass);
    // The low column is filled with Dirt up to 19 and gets a new Grass top at 20.
    EXPECT_EQ(voxel_at(g, 97, 18, 100), V::Dirt);
    EXPECT_EQ(voxel_at(g, 97, 19, 100), V::Dirt);
    EXPECT_EQ(voxel_at(g, 97, 20, 100), V::Grass);

    const auto levelled = g.voxels;
    // The flags are cleared first so that a second, no-op pass can be seen to flag nothing.
    g.chunk_dirty.fill(0);
    terraform_brush(g, TerraformTool::Flatten, 100, 100);
    EXPECT_EQ(changed(g, levelled), 0);
    for (uint8_t f : g.chunk_dirty) ASSERT_EQ(f, 0) << "no change, no re-mesh";
}

TEST(Terraform, CentreWithoutGroundCountsAsFourteen) {
    VoxelGrid g;
    flat(g, 90, 110, 90, 110, 20);
    // Emptying the centre column makes ground_height fall back to 14, which then becomes the
    // Flatten target.
    for (int y = 0; y <= 20; ++y) g.voxels[voxel_index(100, y, 100)] = 0;
    terraform_brush(g, TerraformTool::Flatten, 100, 100);
    EXPECT_EQ(ground_height(g, 102, 100), 14);
    EXPECT_EQ(voxel_at(g, 102, 14, 100), V::Grass);
    // The lowered column is cleared from 15 up to 22, which is its old top 20 plus two, the same
    // clearance as in the Flatten test.
    for (int y = 15; y <= 22; ++y) EXPECT_EQ(voxel_at(g, 102, y, 100), V::Air);
    EXPECT_EQ(voxel_at(g, 100, 14, 100), V::Air) << "the centre itself is at height 14 already";
}

TEST(Terraform, DigCaveCutsAtTheCentreHeight) {
    for (int centre : {20, 5}) {
        SCOPED_TRACE(centre);
        VoxelGrid g;
        flat(g, 90, 110, 90, 110, centre);
        // c is the cave's reference height: a centre of 5 is lifted to 8, so the IronOre floor at
        // c - 5 lands at y 3.
        const int c = std::max(centre, 8);
        terraform_brush(g, TerraformTool::DigCave, 100, 100);
        // The footprint is 7 by 9 columns, |dx| <= 3 by |dz| <= 4, and every column gets an
        // IronOre floor at c - 5.
        for (int dz = -4; dz <= 4; ++dz)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = 100 + dx, z = 100 + dz;
                const int adx = std::abs(dx), adz = std::abs(dz);
                EXPECT_EQ(voxel_at(g, x, c - 5, z), V::IronOre);
                const bool post = adx == 3 && (adz == 0 || adz == 3);
                // The open span runs from c - 4 up to c - |dx|/2, so the roof steps down at the
                // sides: |dx| 0 and 1 reach c, while 2 and 3 reach c - 1.
                for (int y = c - 4; y <= c - adx / 2; ++y) {
                    V expect = V::Air;
                    // Posts at |dx| 3 with |dz| 0 or 3 are DarkWood up to c - 2 and Air at c - 1.
                    // The other |dx| 3 cells have Slate at c - 4, and everything else in the span
                    // is Air.
                    if (post && y <= c - 2) expect = V::DarkWood;
                    if (adx == 3 && !post && y == c - 4) expect = V::Slate;
                    EXPECT_EQ(voxel_at(g, x, y, z), expect) << dx << "," << y << "," << dz;
                }
            }
        if (centre == 20) {
            EXPECT_EQ(voxel_at(g, 102, 20, 100), V::Grass) << "|dx| 2 keeps its top";
            EXPECT_EQ(voxel_at(g, 100, 20, 105), V::Grass) << "outside the cave's rows";
            EXPECT_EQ(voxel_at(g, 104, 15, 100), V::Dirt) << "|dx| 4 is not part of the cave";
        }
    }
}

TEST(Terraform, EdgeClampRepeatsOnOneColumnAndHugeCentresAreSafe) {
    VoxelGrid g;
    // The patch covers the grid's low x, high z corner, so every clamped column starts at height
    // 20.
    flat(g, 0, 20, 363, 383, 20);
    // Offsets with dx <= 2 and dz >= -2 all clamp onto (4, 379). Of the 81 disc offsets, 17 have
    // dx >= 3, 17 have dz <= -3 and 3 have both, which leaves 50, so brush columns are kept within
    // 4..379 on each axis.
    terraform_brush(g, TerraformTool::Raise, 2, 381);
    // 50 disc offsets land on (4, 379): 30 raise it to 50, the rest hold it there.
    EXPECT_EQ(ground_height(g, 4, 379), 50);
    // Once capped at 50, the top is Stone over Dirt, as in the height 50 case above.
    EXPECT_EQ(voxel_at(g, 4, 50, 379), V::Stone);
    EXPECT_EQ(voxel_at(g, 4, 49, 379), V::Dirt);

    // Centres far outside the grid clamp without overflow: every offset lands on (379, 4).
    VoxelGrid h;
    flat(h, 370, 383, 0, 10, 10);
    terraform_brush(h, TerraformTool::Raise, INT32_MAX, INT32_MIN);
    EXPECT_EQ(ground_height(h, 379, 4), 50);
    // The neighbour at x 378 stays at 10, which shows that no offset escaped the clamped column.
    EXPECT_EQ(ground_height(h, 378, 4), 10);

    const auto before = h.voxels;
    // Value 9 is none of the four tools and must leave every voxel alone.
    terraform_brush(h, static_cast<TerraformTool>(9), 379, 4);
    EXPECT_EQ(changed(h, before), 0);
}

}  // namespace
}  // namespace thornmere
