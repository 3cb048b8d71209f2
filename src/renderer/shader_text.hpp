#pragma once
// The one GLSL 4.50 text every GL program of the renderer is compiled from. A short
// prologue per stage (`#version`, the stage, the binding set and the entry point) selects
// what each program uses; see build_stage_source.

#include <string>
#include <string_view>

namespace thornmere {

std::string_view shader_text();

enum class ShaderStage { Vertex, Fragment };
// Binding sets: the scene set (frame uniform, palette, shadow map), the post set (scene
// colour, post uniform) and the HUD set (HUD texture).
enum class ShaderSet { Scene, Post, Hud };

// Prologue + text for one entry point (for example "vs_voxel") of one stage.
std::string build_stage_source(ShaderStage stage, ShaderSet set, std::string_view entry);

}  // namespace thornmere
