// Placeholder until the input handlers land.
#include "main/frame.hpp"
#include "main/input.hpp"
#include "main/placement_preview.hpp"

namespace thornmere {

// Never yields a preview, whatever the state, so no building ghost is ever produced here.
std::optional<PlacementPreview> compute_placement_preview(const AppState&) { return std::nullopt; }

// Only close and redraw requests act; every other event is dropped.
void handle_window_event(AppState& app, EventLoopControl& loop, const WindowEvent& event) {
    if (std::holds_alternative<CloseRequestedEvent>(event)) loop.exit_requested = true;
    if (std::holds_alternative<RedrawRequestedEvent>(event)) run_frame(app);
}

}  // namespace thornmere
