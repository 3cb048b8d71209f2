#pragma once
// One immutable blueprint list per building kind, built on first use and shared read-only by
// every building of that kind, so a building record stays small however many stand.

#include <cstddef>
#include <algorithm>
#include <span>
#include <vector>

#include "voxel_grid/blueprints.hpp"
#include "voxel_grid/building_kind.hpp"

namespace thornmere {

class SharedBlueprint {
public:
    using const_iterator = const BlueprintVoxel*;
    using iterator = const_iterator;
    using value_type = BlueprintVoxel;

    SharedBlueprint() = default;  // no voxels
    // The kind's list as building_blueprint makes it; empty for a byte that names no kind.
    static SharedBlueprint of(BuildingKind kind);

    std::span<const BlueprintVoxel> voxels() const {
        return list_ ? std::span<const BlueprintVoxel>(*list_) : std::span<const BlueprintVoxel>();
    }
    std::size_t size() const { return voxels().size(); }
    bool empty() const { return voxels().empty(); }
    const BlueprintVoxel& operator[](std::size_t i) const { return voxels()[i]; }
    const BlueprintVoxel& back() const { return voxels().back(); }
    const_iterator begin() const { return voxels().data(); }
    const_iterator end() const { return voxels().data() + size(); }

    friend bool operator==(const SharedBlueprint& a, const std::vector<BlueprintVoxel>& b) {
        const auto v = a.voxels();
        return v.size() == b.size() && std::equal(v.begin(), v.end(), b.begin());
    }

private:
    explicit SharedBlueprint(const std::vector<BlueprintVoxel>* list) : list_(list) {}
    const std::vector<BlueprintVoxel>* list_ = nullptr;  // lives as long as the program
};

}  // namespace thornmere
