#pragma once
// One frame of the windowed game, run on every redraw request: time step, camera panning,
// status countdown, simulation, network bookkeeping, HUD, drawing, presentation.

#include <optional>

#include "hud/layout.hpp"
#include "main/app_state.hpp"
#include "renderer/box_instance.hpp"

namespace thornmere {

void run_frame(AppState& app);
// The same frame with the current instant given (tests and benchmarks hold the clock).
void run_frame(AppState& app, AppClock::time_point now);

// Seconds from `last` to `now` clamped to [0.001, 0.1]; 0.001 when `now` is not later.
float frame_dt(AppClock::time_point last, AppClock::time_point now);

// Moves the camera target from the held W/A/S/D and arrow keys and turns it with Q/E, unless a
// text line is open.
void pan_camera_from_keys(AppState& app, float dt);

// Counts the status text down and drops it once its time is up, keeping its buffer for the next.
void tick_status_message(AppState& app, float dt);

// What the frame's first steps hand to its drawing steps.
struct FrameInputs {
    float dt = 0.0f;
    std::optional<PlacementPreview> preview;
    DragRect drag;
};

// Steps up to the drawing: time step, panning, status, simulation, network, preview, drag.
FrameInputs advance_frame(AppState& app, AppClock::time_point now);

// The HUD redraw and its upload (skipped when the canvas and the renderer disagree in size).
// Needs the renderer. Returns whether the canvas was uploaded.
bool draw_and_upload_hud(AppState& app, const FrameInputs& inputs);

// Draws the scene and the HUD into the surface's target and presents it. Returns false when
// the surface had no target to draw into.
bool render_and_present(AppState& app, const FrameInputs& inputs);

}  // namespace thornmere
