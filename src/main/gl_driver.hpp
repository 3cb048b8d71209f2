#pragma once
// Keeps the GL driver that a window's context loaded in memory until the process ends.

namespace thornmere {

// Closing the window unloads the GL library and with it the driver, whose own data still
// points at a few blocks it allocated once and never frees. Unloaded, those blocks look
// leaked from code in no module, which a leak checker can neither name nor tell apart from
// the game's own leaks. Pinned, they stay reachable from the driver's data to the end, as in
// any program that keeps its context. Call with the context current; a no-op where the
// platform cannot pin a loaded library.
void keep_gl_driver_loaded();

}  // namespace thornmere
