#include "hud/hud_canvas.hpp"

namespace thornmere {

// Apart from the primitives so that code which only draws does not pull in the icon
// renderer and, through it, the blueprints and the palette.
HudCanvas hud_canvas_new(uint32_t width, uint32_t height) {
    HudCanvas c = hud_canvas_blank(width, height);
    c.icons = render_building_icons();
    return c;
}

}  // namespace thornmere
