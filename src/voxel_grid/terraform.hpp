#pragma once
// The four ground-shaping brush tools.

#include <cstdint>
#include <optional>
#include <string_view>

#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

enum class TerraformTool : uint8_t { Raise = 0, Lower = 1, Flatten = 2, DigCave = 3 };
inline constexpr uint8_t NO_TERRAFORM_TOOL = 255;

constexpr std::optional<TerraformTool> terraform_tool_from_u8(uint8_t value) {
    if (value > 3) return std::nullopt;
    return static_cast<TerraformTool>(value);
}

// "Raise", "Lower", "Flatten", "DigCave" (command texts); "" for a value outside 0..3.
std::string_view fmt_terraform_tool(TerraformTool tool);
// "Raise Hill", "Dig Moat", "Flatten", "Dig Cave" (HUD captions); "" outside 0..3.
std::string_view terraform_tool_caption(TerraformTool tool);

// Applies the tool once with its centre at column (x, z). A tool value outside 0..3 does nothing.
void terraform_brush(VoxelGrid& grid, TerraformTool tool, int32_t x, int32_t z);

}  // namespace thornmere
