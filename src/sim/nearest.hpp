#pragma once
// The one nearest-target search of the rules: squared distance in x and z, and among equally
// near candidates the first in list order wins.

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace thornmere {

struct PointXZ {
    float x = 0.0f;
    float z = 0.0f;
};

template <class Item>
struct Nearest {
    Item* item = nullptr;    // null when no candidate was accepted
    std::size_t index = 0;   // position of `item` in the list
    float d2 = 0.0f;         // its squared distance
};

// `pos(item)` gives a candidate's PointXZ; `accept(item)` filters the candidates.
template <class List, class Pos, class Accept>
auto find_nearest(List& list, float x, float z, Pos pos, Accept accept) {
    using Item = std::remove_reference_t<decltype(*std::begin(list))>;
    Nearest<Item> best;
    std::size_t i = 0;
    for (auto& item : list) {
        if (accept(item)) {
            const PointXZ p = pos(item);
            const float dx = p.x - x;
            const float dz = p.z - z;
            const float d2 = dx * dx + dz * dz;
            if (best.item == nullptr || d2 < best.d2) {
                best.item = &item;
                best.index = i;
                best.d2 = d2;
            }
        }
        ++i;
    }
    return best;
}

template <class List, class Pos>
auto find_nearest(List& list, float x, float z, Pos pos) {
    return find_nearest(list, x, z, pos, [](const auto&) { return true; });
}

}  // namespace thornmere
