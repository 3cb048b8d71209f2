/*
 * Builds each building kind's voxel list as (dx, dy, dz, voxel) entries relative to its origin.
 * One function per kind writes entries into a Model through put and the square, ring, fill_square
 * and rows helpers. building_blueprint picks that function, takes the list and stably sorts it by
 * layer, row, then column. Several models write one cell twice and rely on the later entry
 * winning, so reordering calls inside a model can change the result.
 */
#include "voxel_grid/blueprints.hpp"

#include <algorithm>

namespace thornmere {

namespace {

using V = VoxelType;

// Accumulates one kind's entries in production order, with the shape helpers the models
// are described in (every range inclusive).
class Model {
public:
    void put(int32_t dx, int32_t dy, int32_t dz, V t) { out_.push_back({dx, dy, dz, t}); }

    // Every cell of the square, row by row (dz outer, dx inner).
    template <class F>
    void square(int32_t x0, int32_t x1, int32_t z0, int32_t z1, F&& f) {
        // Ranges are inclusive: square(0, 6, 0, 6) visits 49 cells, and a range with x1 < x0
        // visits none.
        for (int32_t dz = z0; dz <= z1; ++dz)
            for (int32_t dx = x0; dx <= x1; ++dx) f(dx, dz);
    }
    // The border cells of the square, row by row.
    template <class F>
    void ring(int32_t x0, int32_t x1, int32_t z0, int32_t z1, F&& f) {
        square(x0, x1, z0, z1, [&](int32_t dx, int32_t dz) {
            // Border only, each cell once even at corners: ring(2, 12, 2, 12) yields 121 − 81 = 40
            // cells.
            if (dx == x0 || dx == x1 || dz == z0 || dz == z1) f(dx, dz);
        });
    }
    void fill_square(int32_t x0, int32_t x1, int32_t z0, int32_t z1, int32_t dy, V t) {
        square(x0, x1, z0, z1, [&](int32_t dx, int32_t dz) { put(dx, dy, dz, t); });
    }
    // Two rows dz = p and dz = q over dx a..b.
    void rows(int32_t p, int32_t q, int32_t a, int32_t b, int32_t dy, V t) {
        for (int32_t dx = a; dx <= b; ++dx) put(dx, dy, p, t);
        for (int32_t dx = a; dx <= b; ++dx) put(dx, dy, q, t);
    }

    // Moves the list out and leaves out_ moved-from; building_blueprint makes a fresh Model per
    // call and takes once.
    std::vector<BlueprintVoxel> take() { return std::move(out_); }

private:
    std::vector<BlueprintVoxel> out_;
};

bool is_corner(int32_t dx, int32_t dz, int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
    return (dx == x0 || dx == x1) && (dz == z0 || dz == z1);
}

void campfire(Model& m) {
    m.square(0, 6, 0, 6, [&](int32_t dx, int32_t dz) {
        // Squared distance from the centre (3, 3). r 4 picks the four cells two steps out along
        // the axes, such as (1, 3); r 5 picks the eight cells such as (1, 2). Together they form a
        // ring.
        const int32_t r = (dx - 3) * (dx - 3) + (dz - 3) * (dz - 3);
        if (r == 4) m.put(dx, 0, dz, V::IronOre);
        if (r == 5) m.put(dx, 0, dz, V::PaleStone);
    });
    for (int32_t dx = 2; dx <= 4; ++dx) m.put(dx, 0, 3, V::DarkWood);
    // (3, 0, 3) is written as DarkWood by the previous loop and as Wood here; after the stable
    // sort Wood comes later and wins.
    for (int32_t dz = 2; dz <= 4; ++dz) m.put(3, 0, dz, V::Wood);
    for (auto [dx, dz] : {std::pair{3, 2}, {2, 3}, {3, 3}, {4, 3}, {3, 4}}) m.put(dx, 1, dz, V::Ember);
    m.put(3, 2, 3, V::Flame);
    m.put(3, 3, 3, V::Flame);
    for (int32_t dz : {0, 6})
        for (int32_t dx = 2; dx <= 4; ++dx) m.put(dx, 0, dz, V::Wood);
}

void cottage(Model& m) {
    m.square(0, 14, 0, 14, [&](int32_t dx, int32_t dz) {
        const bool edge = dx < 2 || dx > 12 || dz < 2 || dz > 12;
        m.put(dx, 0, dz, edge ? V::Cobble : V::IronOre);
    });
    for (int32_t dy = 1; dy <= 7; ++dy) {
        m.ring(2, 12, 2, 12, [&](int32_t dx, int32_t dz) {
            // For dy 1–4 the front wall cell at (7, 12) is left empty and the leaf goes to dz 11
            // instead, which opens the doorway.
            if (dy <= 4 && dx == 7 && dz == 12) {
                m.put(7, dy, 11, V::Wood);  // door leaf, one cell inside
                return;
            }
            const bool corner = is_corner(dx, dz, 2, 12, 2, 12);
            // post flanks the door, middle marks each wall's centre and window the glazed cells;
            // each flag matters only in the layers whose case reads it.
            const bool post = dz == 12 && (dx == 6 || dx == 8);
            const bool middle = (dx == 7 && (dz == 2 || dz == 12)) || (dz == 7 && (dx == 2 || dx == 12));
            const bool window = (dz == 2 && dx >= 6 && dx <= 8) ||
                                ((dx == 2 || dx == 12) && dz >= 6 && dz <= 8) ||
                                (dz == 12 && (dx == 4 || dx == 10));
            V t = V::Plaster;
            // Layers: a stone plinth at dy 1 and dark bands at 2 and 7. Framed plaster fills 3 and
            // 6. At 4–5, window cells become lanterns, and other non-frame cells keep Plaster.
            switch (dy) {
                case 1: t = post ? V::DarkWood : V::PaleStone; break;
                case 2:
                case 7: t = V::DarkWood; break;
                case 3: t = (corner || middle || post) ? V::DarkWood : V::Plaster; break;
                case 4:
                case 5:
                    if (corner || post || (dy == 5 && dx == 7 && dz == 12))
                        t = V::DarkWood;
                    else if (window)
                        t = V::Lantern;
                    break;
                case 6: t = (corner || middle) ? V::DarkWood : V::Plaster; break;
            }
            m.put(dx, dy, dz, t);
        });
    }
    for (int32_t i = 0; i <= 6; ++i) {
        const int32_t dy = 8 + i;
        for (int32_t dz = 1; dz <= 13; ++dz) {
            V slope;
            // Eaves (dz 1 and 13) and the ridge (i 6) are LightBlue. Other cells are LightBlue
            // only when both i and dz are even, e.g. i 2, dz 4, and Blue otherwise.
            if (i == 6 || dz == 1 || dz == 13)
                slope = V::LightBlue;
            else
                slope = (i % 2 == 1 || dz % 2 == 1) ? V::Blue : V::LightBlue;
            m.put(1 + i, dy, dz, slope);
            // Skipped at i 6 because 1 + 6 and 13 − 6 both give dx 7, so the ridge row is written
            // once.
            if (i < 6) m.put(13 - i, dy, dz, slope);
            // Gable ends at dz 2 and 12 fill the span between the slopes, narrowing one cell per
            // side each layer; dx 7 and dy 10 get Wood.
            if (i < 6 && (dz == 2 || dz == 12))
                for (int32_t dx = 2 + i; dx <= 12 - i; ++dx)
                    m.put(dx, dy, dz, (dx == 7 || dy == 10) ? V::Wood : V::Plaster);
        }
    }
    // At dy 11 the slope (i 3) put cells at dx 10, dz 4–5; written later, the chimney replaces
    // those two with PaleStone.
    for (int32_t dy = 11; dy <= 16; ++dy) m.fill_square(10, 11, 4, 5, dy, dy == 16 ? V::IronOre : V::PaleStone);
}

void storage(Model& m) {
    m.square(0, 14, 0, 12, [&](int32_t dx, int32_t dz) {
        const bool edge = dx == 0 || dx == 14 || dz == 0 || dz == 12;
        m.put(dx, 0, dz, edge ? V::IronOre : V::LightWood);
    });
    for (int32_t dy = 1; dy <= 6; ++dy) {
        m.ring(1, 13, 1, 11, [&](int32_t dx, int32_t dz) {
            // Openings: dz 9–10 on both side walls up to dy 5, and the whole front (dz 11, dx
            // 2–12) up to dy 4, which leaves only the corners there.
            if (dy <= 5 && (dx == 1 || dx == 13) && (dz == 9 || dz == 10)) return;
            if (dy <= 4 && dz == 11 && dx >= 2 && dx <= 12) return;
            V t;
            if (dy == 6 || is_corner(dx, dz, 1, 13, 1, 11))
                t = V::DarkWood;
            else
                t = dy == 1 ? V::PaleStone : V::Wood;
            m.put(dx, dy, dz, t);
        });
    }
    // Two stacks inside: a 3 × 4 block three high capped with Straw, and a 3 × 3 Wood block two
    // high.
    for (int32_t dy = 1; dy <= 3; ++dy) m.fill_square(3, 5, 3, 6, dy, dy == 3 ? V::Straw : V::LightWood);
    for (int32_t dy = 1; dy <= 2; ++dy) m.fill_square(9, 11, 3, 5, dy, V::Wood);
    // At dy 7 + i, rows dz i and 12 − i run the full width, Red with LightBlue end cells; i 4
    // reaches dz 4 and 8, and the dy 12 fill closes dz 5–7.
    for (int32_t i = 0; i <= 4; ++i)
        for (int32_t dz : {i, 12 - i})
            for (int32_t dx = 0; dx <= 14; ++dx)
                m.put(dx, 7 + i, dz, (dx == 0 || dx == 14) ? V::LightBlue : V::Red);
    m.fill_square(0, 14, 5, 7, 12, V::LightBlue);
}

void well(Model& m) {
    m.square(0, 10, 0, 10, [&](int32_t dx, int32_t dz) {
        const int32_t r = (dx - 5) * (dx - 5) + (dz - 5) * (dz - 5);
        // Only cells within radius 5 are paved; r ≥ 18 gives the IronOre rim, e.g. (5, 0) at r 25
        // and (2, 2) at r 18, while (5, 5) is Cobble.
        if (r <= 25) m.put(dx, 0, dz, r >= 18 ? V::IronOre : V::Cobble);
    });
    for (int32_t dy = 1; dy <= 3; ++dy) {
        m.ring(3, 7, 3, 7, [&](int32_t dx, int32_t dz) { m.put(dx, dy, dz, dy == 3 ? V::PaleStone : V::IronOre); });
        if (dy == 2) m.fill_square(4, 6, 4, 6, 2, V::Water);
    }
    for (int32_t dx : {3, 7})
        for (int32_t dy = 4; dy <= 8; ++dy) m.put(dx, dy, 5, V::DarkWood);
    for (int32_t dx = 4; dx <= 6; ++dx) m.put(dx, 6, 5, V::LightWood);
    // Three layers at dy 8–10, each two rows (dz 2 + i and 8 − i) across dx 2–8, stepping inward
    // toward the dz 5 ridge at dy 11.
    for (int32_t i = 0; i <= 2; ++i) m.rows(2 + i, 8 - i, 2, 8, 8 + i, V::Blue);
    for (int32_t dx = 2; dx <= 8; ++dx) m.put(dx, 11, 5, V::LightBlue);
}

void woodcutter(Model& m) {
    m.square(0, 14, 0, 12, [&](int32_t dx, int32_t dz) { m.put(dx, 0, dz, dx <= 9 ? V::Cobble : V::Dirt); });
    for (int32_t dy = 1; dy <= 6; ++dy) {
        m.ring(1, 9, 2, 10, [&](int32_t dx, int32_t dz) {
            V t = dy == 1 ? V::IronOre : V::Wood;
            // This test comes after the dy 1 choice, so the door cells (dx 4–6 on dz 10) replace
            // the IronOre plinth too.
            if (dy <= 4 && dz == 10 && dx >= 4 && dx <= 6)
                t = V::DarkWood;
            else if (dy == 3 && dx == 1 && (dz == 5 || dz == 6))
                t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    }
    for (int32_t i = 0; i <= 3; ++i) m.rows(1 + i, 11 - i, 0, 10, 7 + i, V::Blue);
    m.fill_square(0, 10, 5, 7, 11, V::LightBlue);
    for (int32_t dz = 3; dz <= 9; ++dz) {
        for (int32_t dx = 11; dx <= 13; ++dx) m.put(dx, 1, dz, V::DarkWood);
        for (int32_t dx = 11; dx <= 12; ++dx) m.put(dx, 2, dz, V::Wood);
        m.put(12, 3, dz, V::LightWood);
    }
}

void farm(Model& m) {
    m.square(0, 18, 0, 18, [&](int32_t dx, int32_t dz) {
        const bool border = dx == 0 || dx == 18 || dz == 0 || dz == 18;
        if (border) {
            // Returning writes nothing at either layer, so the gap is three cells wide and two
            // high.
            if (dz == 18 && dx >= 8 && dx <= 10) return;  // the gate
            m.put(dx, 0, dz, V::DarkWood);
            m.put(dx, 1, dz, (dx % 3 == 0 && dz % 3 == 0) ? V::Wood : V::LightWood);
        } else if (dx <= 7 && dz <= 7) {
            m.put(dx, 0, dz, V::Cobble);
        } else {
            // dy −1 replaces the top ground voxel, so the field lies at ground level with crops
            // standing on it; only odd columns carry crops.
            m.put(dx, -1, dz, V::Farmland);
            if (dx % 2 == 1) {
                m.put(dx, 0, dz, V::Stem);
                m.put(dx, 1, dz, V::Straw);
                // A third layer where dx + dz is a multiple of 3, e.g. (9, 9) but not (9, 10).
                if ((dx + dz) % 3 == 0) m.put(dx, 2, dz, V::Straw);
            }
        }
    });
    for (int32_t dy = 1; dy <= 5; ++dy) {
        m.ring(1, 6, 1, 6, [&](int32_t dx, int32_t dz) {
            V t = dy == 1 ? V::IronOre : V::Wood;
            if (dy <= 3 && dz == 6 && (dx == 3 || dx == 4)) t = V::DarkWood;
            m.put(dx, dy, dz, t);
        });
    }
    // Red layers at dy 6–9 over dx 0–7, rows i and 7 − i closing in until they meet at dz 3 and 4.
    for (int32_t i = 0; i <= 3; ++i) m.rows(i, 7 - i, 0, 7, 6 + i, V::Red);
}

void smithy(Model& m) {
    m.square(0, 16, 0, 14, [&](int32_t dx, int32_t dz) {
        const bool edge = dx == 0 || dx == 16 || dz == 0 || dz == 14;
        m.put(dx, 0, dz, edge ? V::IronOre : V::Cobble);
    });
    for (int32_t dy = 1; dy <= 7; ++dy) {
        m.ring(2, 14, 2, 12, [&](int32_t dx, int32_t dz) {
            if (dy <= 4 && dz == 12 && dx >= 6 && dx <= 10) return;
            V t;
            if (dy <= 3)
                t = V::PaleStone;
            else if (dy <= 6)
                t = is_corner(dx, dz, 2, 14, 2, 12) ? V::DarkWood : V::Plaster;
            else
                t = V::DarkWood;
            m.put(dx, dy, dz, t);
        });
    }
    // Forge: an IronOre base, an Ember bed and one Flame at its centre. The two Slate cells at
    // (10, 7) stand apart from it.
    m.fill_square(4, 6, 4, 6, 1, V::IronOre);
    m.fill_square(4, 6, 4, 6, 2, V::Ember);
    m.put(5, 3, 5, V::Flame);
    m.put(10, 1, 7, V::Slate);
    m.put(10, 2, 7, V::Slate);
    // Chimney ring around the forge, PaleStone on even and IronOre on odd layers, up to dy 16.
    for (int32_t dy = 4; dy <= 16; ++dy)
        m.ring(3, 5, 3, 5, [&](int32_t dx, int32_t dz) { m.put(dx, dy, dz, dy % 2 == 0 ? V::PaleStone : V::IronOre); });
    auto roof_cell = [&](int32_t dx, int32_t dy, int32_t dz, V t) {
        // Roof cells come after the chimney, so without this skip they would replace its ring
        // where rows cross it, e.g. (4, 10, 3).
        if (dx < 7 && dz < 7) return;  // the opening around the chimney
        m.put(dx, dy, dz, t);
    };
    for (int32_t i = 0; i <= 4; ++i)
        for (int32_t dz : {1 + i, 13 - i})
            for (int32_t dx = 1; dx <= 15; ++dx) roof_cell(dx, 8 + i, dz, V::Blue);
    for (int32_t dz = 6; dz <= 8; ++dz)
        for (int32_t dx = 1; dx <= 15; ++dx) roof_cell(dx, 13, dz, V::LightBlue);
}

// Every other pair of cells along both axes: the crenellation pattern.
bool merlon(int32_t dx, int32_t dz) { return (dx / 2 + dz / 2) % 2 == 0; }

void wall(Model& m) {
    for (int32_t dy = 0; dy <= 9; ++dy) {
        V t = V::PaleStone;
        // IronOre at dy 0, 1 and 8, Cobble on the dy 9 walkway top, PaleStone between; each layer
        // is a full 11 × 11 block.
        if (dy == 0 || dy == 1 || dy == 8) t = V::IronOre;
        if (dy == 9) t = V::Cobble;
        m.fill_square(0, 10, 0, 10, dy, t);
    }
    for (int32_t dy = 10; dy <= 11; ++dy)
        m.square(0, 10, 0, 10, [&](int32_t dx, int32_t dz) {
            // Merlons go only on the outer two-cell band, leaving the inner 7 × 7 walkway open.
            // merlon groups cells into 2 × 2 blocks in a checkerboard: (0, 0)–(1, 1) is filled and
            // (2, 0) is empty.
            const bool outer = dx <= 1 || dx >= 9 || dz <= 1 || dz >= 9;
            if (outer && merlon(dx, dz)) m.put(dx, dy, dz, V::PaleStone);
        });
}

void watchtower(Model& m) {
    m.fill_square(0, 12, 0, 12, 0, V::IronOre);
    for (int32_t dy = 1; dy <= 13; ++dy) {
        const int32_t lo = dy <= 2 ? 0 : 1;
        const int32_t hi = 12 - lo;
        m.ring(lo, hi, lo, hi, [&](int32_t dx, int32_t dz) {
            V t = V::PaleStone;
            if (is_corner(dx, dz, lo, hi, lo, hi))
                t = V::IronOre;
            else if ((dy == 9 || dy == 10) && (dx == 6 || dz == 6))
                t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    }
    m.fill_square(0, 12, 0, 12, 14, V::IronOre);
    for (int32_t dy = 15; dy <= 16; ++dy)
        m.ring(0, 12, 0, 12, [&](int32_t dx, int32_t dz) {
            if (merlon(dx, dz)) m.put(dx, dy, dz, V::PaleStone);
        });
    // Ring i spans 1 + i to 11 − i at dy 16 + i and shrinks to the single cell (6, 21, 6) at i 5.
    // Rings 4 and 5 are all LightBlue, and lower rings are checkered.
    for (int32_t i = 0; i <= 5; ++i)
        m.ring(1 + i, 11 - i, 1 + i, 11 - i, [&](int32_t dx, int32_t dz) {
            m.put(dx, 16 + i, dz, (i >= 4 || (dx + dz) % 2 == 0) ? V::LightBlue : V::Blue);
        });
    for (int32_t dy = 22; dy <= 26; ++dy) m.put(6, dy, 6, V::DarkWood);
    for (int32_t dx = 7; dx <= 10; ++dx) {
        m.put(dx, 26, 6, V::Gold);
        if (dx <= 9) m.put(dx, 25, 6, V::LightBlue);
    }
}

void manor(Model& m) {
    m.square(0, 24, 0, 24, [&](int32_t dx, int32_t dz) {
        const bool edge = dx < 2 || dx > 22 || dz < 2 || dz > 22;
        m.put(dx, 0, dz, edge ? V::Cobble : V::IronOre);
    });
    for (int32_t dy = 1; dy <= 9; ++dy) {
        m.ring(3, 21, 3, 21, [&](int32_t dx, int32_t dz) {
            // The doorway is five cells wide up to dy 5 and three wide at dy 6, giving a stepped
            // top; no wall cell is written there.
            if (dz == 21 && ((dy <= 5 && dx >= 10 && dx <= 14) || (dy == 6 && dx >= 11 && dx <= 13))) {
                m.put(dx, dy, 20, V::DarkWood);  // door leaves, one cell inside
                return;
            }
            // The ring cells with dx and dz both in 3–4 or 20–21, three per corner, get IronOre
            // quoins.
            const bool corner_zone = (dx <= 4 || dx >= 20) && (dz <= 4 || dz >= 20);
            const bool window = (dy == 4 || dy == 5) &&
                                (((dx == 7 || dx == 17) && (dz == 3 || dz == 21)) ||
                                 ((dz == 8 || dz == 16) && (dx == 3 || dx == 21)));
            V t = V::PaleStone;
            if (dy == 6 && dz == 21 && (dx == 10 || dx == 14))
                t = V::IronOre;
            else if (dy == 1 || dy == 9 || corner_zone)
                t = V::IronOre;
            else if (window)
                t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    }
    for (int32_t dy = 10; dy <= 15; ++dy) {
        m.ring(5, 19, 5, 19, [&](int32_t dx, int32_t dz) {
            const bool middle = dx == 12 || dz == 12;
            const bool window = (dy == 12 || dy == 13) &&
                                (((dx == 9 || dx == 12 || dx == 15) && (dz == 5 || dz == 19)) ||
                                 ((dz == 9 || dz == 12 || dz == 15) && (dx == 5 || dx == 19)));
            V t = V::Plaster;
            // Dark beams on the bottom and top layers and at corners, plus a centre post per side
            // at dy 11 and 14; lanterns at dy 12–13.
            if (dy == 10 || dy == 15 || is_corner(dx, dz, 5, 19, 5, 19) || ((dy == 11 || dy == 14) && middle))
                t = V::DarkWood;
            else if (window)
                t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    }
    // Slopes at dx 4 + i and 20 − i close to 10 and 14 at dy 22, with LightBlue end rows at dz 4
    // and 20; the dy 23 fill bridges dx 11–13.
    for (int32_t i = 0; i <= 6; ++i)
        for (int32_t dz = 4; dz <= 20; ++dz) {
            const V t = (dz == 4 || dz == 20) ? V::LightBlue : V::Blue;
            m.put(4 + i, 16 + i, dz, t);
            m.put(20 - i, 16 + i, dz, t);
        }
    m.fill_square(11, 13, 4, 20, 23, V::LightBlue);
    // Written after the walls, these 3 × 3 towers replace the wall ring where they overlap, e.g.
    // (3, dy, 3).
    for (auto [x0, z0] : {std::pair{2, 2}, {20, 2}, {2, 20}, {20, 20}}) {
        for (int32_t dy = 1; dy <= 15; ++dy) {
            const V t = dy <= 13 ? V::PaleStone : (dy == 14 ? V::IronOre : V::Blue);
            m.fill_square(x0, x0 + 2, z0, z0 + 2, dy, t);
        }
        m.put(x0 + 1, 16, z0 + 1, V::LightBlue);
        m.put(x0 + 1, 17, z0 + 1, V::Gold);
    }
    // Coming after the ridge fill, the spire replaces its cell at (12, 23, 12).
    for (int32_t dy = 23; dy <= 30; ++dy) m.put(12, dy, 12, V::PaleStone);
    for (int32_t dx = 13; dx <= 17; ++dx) {
        m.put(dx, 30, 12, V::Gold);
        if (dx <= 16) m.put(dx, 29, 12, V::LightBlue);
    }
}

void road(Model& m) {
    m.square(0, 6, 0, 6, [&](int32_t dx, int32_t dz) {
        V t;
        if (dx == 0 || dx == 6 || dz == 0 || dz == 6)
            t = V::IronOre;
        else
            t = (dx + dz) % 3 == 0 ? V::PaleStone : V::Cobble;
        // Every entry is at dy −1, so the road replaces the top ground voxel. PaleStone goes where
        // dx + dz is a multiple of 3, e.g. (1, 2).
        m.put(dx, -1, dz, t);
    });
}

void sawmill(Model& m) {
    m.square(0, 14, 0, 12, [&](int32_t dx, int32_t dz) { m.put(dx, 0, dz, dx <= 9 ? V::LightWood : V::Cobble); });
    for (int32_t dy = 1; dy <= 6; ++dy) {
        m.ring(1, 9, 1, 11, [&](int32_t dx, int32_t dz) {
            if (dy == 6) {
                m.put(dx, dy, dz, V::DarkWood);
                return;
            }
            const bool corner = is_corner(dx, dz, 1, 9, 1, 11);
            // At dy 6 the whole ring is a beam; below it only the dz 1 back wall and the four
            // corner posts are built.
            if (dz != 1 && !corner) return;  // open front and sides
            m.put(dx, dy, dz, corner ? V::DarkWood : V::Wood);
        });
    }
    for (int32_t dz = 4; dz <= 8; ++dz) {
        m.put(5, 1, dz, V::IronOre);
        m.put(5, 2, dz, V::LightWood);
    }
    m.fill_square(11, 13, 3, 9, 1, V::LightWood);
    m.fill_square(11, 13, 3, 9, 2, V::Wood);
    for (int32_t i = 0; i <= 3; ++i) m.rows(i, 12 - i, 0, 10, 7 + i, V::Blue);
    m.fill_square(0, 10, 4, 8, 11, V::LightBlue);
}

void windmill(Model& m) {
    m.square(0, 12, 0, 12, [&](int32_t dx, int32_t dz) {
        // Round base of squared radius 32 around (6, 6): (2, 2) at 32 is paved, (1, 2) at 41 is
        // not.
        if ((dx - 6) * (dx - 6) + (dz - 6) * (dz - 6) <= 32) m.put(dx, 0, dz, V::Cobble);
    });
    for (int32_t dy = 1; dy <= 4; ++dy)
        m.ring(2, 10, 2, 10, [&](int32_t dx, int32_t dz) {
            m.put(dx, dy, dz, (dx == 6 && dz == 10) ? V::DarkWood : V::PaleStone);
        });
    for (int32_t dy = 5; dy <= 11; ++dy)
        m.ring(3, 9, 3, 9, [&](int32_t dx, int32_t dz) {
            V t = dy == 5 ? V::Wood : V::Plaster;
            if (dy == 9 && (dx == 6 || dz == 6)) t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    for (int32_t dy = 12; dy <= 16; ++dy)
        m.ring(4, 8, 4, 8, [&](int32_t dx, int32_t dz) { m.put(dx, dy, dz, dy == 12 ? V::Wood : V::Plaster); });
    m.fill_square(3, 9, 3, 9, 17, V::Blue);
    m.fill_square(4, 8, 4, 8, 18, V::Blue);
    m.fill_square(5, 7, 5, 7, 19, V::Blue);
    m.put(6, 20, 6, V::LightBlue);
    // Two cells at dy 14 stand out in front of the 4–8 ring, at dz 10 and 11.
    m.put(6, 14, 10, V::DarkWood);
    m.put(6, 14, 11, V::Wood);
}

void bakery(Model& m) {
    m.fill_square(0, 14, 0, 12, 0, V::Cobble);
    for (int32_t dy = 1; dy <= 6; ++dy)
        m.ring(2, 12, 2, 10, [&](int32_t dx, int32_t dz) {
            V t;
            if (dy <= 4 && dz == 10 && dx >= 6 && dx <= 8)
                t = V::DarkWood;
            else if (dy <= 2)
                t = V::PaleStone;
            else if (is_corner(dx, dz, 2, 12, 2, 10))
                t = V::Wood;
            else if ((dy == 3 || dy == 4) && dz == 10 && (dx == 4 || dx == 10))
                t = V::Lantern;
            else
                t = V::Plaster;
            m.put(dx, dy, dz, t);
        });
    // Written after the walls, this chimney replaces the x 12 wall cells at dz 4–6 that it
    // overlaps.
    for (int32_t dy = 1; dy <= 14; ++dy) m.fill_square(12, 13, 4, 6, dy, dy <= 3 ? V::Red : V::PaleStone);
    for (int32_t i = 0; i <= 3; ++i) m.rows(1 + i, 11 - i, 1, 12, 7 + i, V::Blue);
    m.fill_square(1, 12, 5, 7, 11, V::LightBlue);
}

void weaver(Model& m) {
    m.square(0, 14, 0, 12, [&](int32_t dx, int32_t dz) { m.put(dx, 0, dz, dx <= 8 ? V::Cobble : V::Grass); });
    for (int32_t dy = 1; dy <= 6; ++dy)
        m.ring(1, 8, 2, 10, [&](int32_t dx, int32_t dz) {
            V t = dy == 1 ? V::IronOre : V::Plaster;
            if (dy <= 4 && dz == 10 && (dx == 4 || dx == 5))
                t = V::DarkWood;
            else if (dy == 3 && dx == 1 && (dz == 5 || dz == 6))
                t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    for (int32_t i = 0; i <= 3; ++i) m.rows(1 + i, 11 - i, 0, 9, 7 + i, V::Red);
    m.fill_square(0, 9, 5, 7, 11, V::LightBlue);
    // Fence on three sides of the yard at dy 1; the dx 9 side facing the house stays open.
    for (int32_t dx = 9; dx <= 14; ++dx) m.put(dx, 1, 2, V::LightWood);
    for (int32_t dz = 3; dz <= 9; ++dz) m.put(14, 1, dz, V::LightWood);
    for (int32_t dx = 9; dx <= 14; ++dx) m.put(dx, 1, 10, V::LightWood);
    m.put(11, 1, 5, V::Snow);
    m.put(12, 1, 5, V::Snow);
    m.put(11, 2, 5, V::Snow);
    m.put(12, 1, 8, V::Snow);
    m.put(13, 1, 8, V::Snow);
    m.put(12, 2, 8, V::Snow);
}

void market(Model& m) {
    m.square(0, 16, 0, 14, [&](int32_t dx, int32_t dz) {
        m.put(dx, 0, dz, (dx + dz) % 2 == 0 ? V::Cobble : V::PaleStone);
    });
    struct Stall {
        int32_t x0;
        V goods, awning_a, awning_b;
    };
    for (const Stall& s : {Stall{2, V::Berry, V::Plaster, V::Blue}, Stall{10, V::Straw, V::Gold, V::Red}}) {
        const int32_t x0 = s.x0;
        // Posts at dz 3 and 10 stand just outside the counter's dz 4–9, so they never share a cell
        // with it.
        for (auto [px, pz] : {std::pair{x0, 3}, {x0 + 4, 3}, {x0, 10}, {x0 + 4, 10}})
            for (int32_t dy = 1; dy <= 5; ++dy) m.put(px, dy, pz, V::DarkWood);
        m.fill_square(x0, x0 + 4, 4, 9, 1, V::Wood);
        for (int32_t dz : {4, 6, 8})
            for (int32_t dx = x0 + 1; dx <= x0 + 3; ++dx) m.put(dx, 2, dz, s.goods);
        // The awning overhangs the posts by one cell all round. Stripes alternate by column from
        // x0 − 1, so for the stall at 2, columns 1, 3, 5 and 7 get awning_a.
        m.square(x0 - 1, x0 + 5, 2, 11, [&](int32_t dx, int32_t dz) {
            m.put(dx, 6, dz, (dx - (x0 - 1)) % 2 == 0 ? s.awning_a : s.awning_b);
        });
    }
    for (int32_t dy = 1; dy <= 9; ++dy) m.put(8, dy, 7, V::DarkWood);
    m.put(9, 9, 7, V::Gold);
    m.put(10, 9, 7, V::LightBlue);
}

void apothecary(Model& m) {
    m.fill_square(0, 14, 0, 12, 0, V::Cobble);
    for (int32_t dy = 1; dy <= 6; ++dy)
        m.ring(2, 12, 2, 10, [&](int32_t dx, int32_t dz) {
            V t = V::Plaster;
            if (dy <= 4 && dz == 10 && dx >= 6 && dx <= 8)
                t = V::DarkWood;
            else if (dy == 1)
                t = V::PaleStone;
            else if ((dy == 3 || dy == 4) && dz == 10 && (dx == 4 || dx == 10))
                t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    // Planters along dz 11, just outside the front wall on both sides of the dx 6–8 door.
    for (int32_t dx : {3, 4, 5, 9, 10, 11}) {
        m.put(dx, 1, 11, V::Wood);
        m.put(dx, 2, 11, (dx == 4 || dx == 10) ? V::FlowerPink : V::Leaves);
    }
    for (int32_t i = 0; i <= 3; ++i) m.rows(1 + i, 11 - i, 1, 13, 7 + i, V::Blue);
    m.fill_square(1, 13, 5, 7, 11, V::LightBlue);
}

void outpost(Model& m) {
    m.square(0, 14, 0, 14, [&](int32_t dx, int32_t dz) {
        const bool edge = dx < 2 || dx > 12 || dz < 2 || dz > 12;
        m.put(dx, 0, dz, edge ? V::IronOre : V::Cobble);
    });
    for (int32_t dy = 1; dy <= 7; ++dy)
        m.ring(3, 11, 3, 11, [&](int32_t dx, int32_t dz) {
            V t = dy <= 4 ? V::PaleStone : V::Plaster;
            if (dy <= 4 && dz == 11 && dx >= 6 && dx <= 8)
                t = V::DarkWood;
            else if (dy == 4 && ((dx == 7 && dz == 3) || (dx == 3 && dz == 7) || (dx == 11 && dz == 7)))
                t = V::Lantern;
            m.put(dx, dy, dz, t);
        });
    // Four shrinking rings, from 2–12 at dy 8 to 5–9 at dy 11, under the 3 × 3 cap at dy 12.
    for (int32_t i = 0; i <= 3; ++i)
        m.ring(2 + i, 12 - i, 2 + i, 12 - i, [&](int32_t dx, int32_t dz) { m.put(dx, 8 + i, dz, V::Blue); });
    m.fill_square(6, 8, 6, 8, 12, V::LightBlue);
    for (int32_t dy = 13; dy <= 18; ++dy) m.put(7, dy, 7, V::DarkWood);
    m.put(8, 18, 7, V::Gold);
    m.put(9, 18, 7, V::LightBlue);
}

}  // namespace

std::vector<BlueprintVoxel> building_blueprint(BuildingKind kind) {
    Model m;
    switch (kind) {
        case BuildingKind::Campfire: campfire(m); break;
        case BuildingKind::Cottage: cottage(m); break;
        case BuildingKind::Storage: storage(m); break;
        case BuildingKind::Well: well(m); break;
        case BuildingKind::Woodcutter: woodcutter(m); break;
        case BuildingKind::Farm: farm(m); break;
        case BuildingKind::Smithy: smithy(m); break;
        case BuildingKind::Wall: wall(m); break;
        case BuildingKind::Watchtower: watchtower(m); break;
        case BuildingKind::Manor: manor(m); break;
        case BuildingKind::Road: road(m); break;
        case BuildingKind::Sawmill: sawmill(m); break;
        case BuildingKind::Windmill: windmill(m); break;
        case BuildingKind::Bakery: bakery(m); break;
        case BuildingKind::Weaver: weaver(m); break;
        case BuildingKind::Market: market(m); break;
        case BuildingKind::Apothecary: apothecary(m); break;
        case BuildingKind::Outpost: outpost(m); break;
    }
    std::vector<BlueprintVoxel> list = m.take();
    // Stable: entries naming one voxel keep their production order, and the later one must win.
    std::stable_sort(list.begin(), list.end(), [](const BlueprintVoxel& a, const BlueprintVoxel& b) {
        // dy first, then dz, then dx: dy −1 entries come first and each layer follows row by row.
        if (a.dy != b.dy) return a.dy < b.dy;
        if (a.dz != b.dz) return a.dz < b.dz;
        return a.dx < b.dx;
    });
    return list;
}

}  // namespace thornmere
