#include "voxel_grid/shared_blueprint.hpp"

#include <array>
#include <mutex>

namespace thornmere {

SharedBlueprint SharedBlueprint::of(BuildingKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    if (index >= BUILDING_KIND_COUNT) return {};
    static std::array<std::once_flag, BUILDING_KIND_COUNT> built;
    static std::array<std::vector<BlueprintVoxel>, BUILDING_KIND_COUNT> lists;
    // A failed build (out of memory) throws and leaves the flag unset, so a later call retries.
    std::call_once(built[index], [&] { lists[index] = building_blueprint(kind); });
    return SharedBlueprint(&lists[index]);
}

}  // namespace thornmere
