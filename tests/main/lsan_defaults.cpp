// Leak-check set-up of the test binary.

// The window system's libraries keep allocations for the process's life (session bus
// connection, display caches). The test script names them in its suppression file; these
// defaults keep a bare ctest run of the windowed tests as quiet.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libdbus\nleak:libSDL2\nleak:libX11\nleak:libGLX_mesa\nleak:swrast\n";
}

// Nothing this binary loads is unloaded before it ends. Closing a window unloads the GL
// library and with it the driver, whose own data still points at blocks it keeps for good.
// Unloaded, those blocks look leaked from code in no module (or in whatever is mapped at its
// address by then), which no suppression can name or tell apart from a leak of ours. Resident,
// they stay reachable from the driver's data, as in a program that keeps its window open.
extern "C" __attribute__((used, visibility("default"))) int dlclose(void*) { return 0; }
