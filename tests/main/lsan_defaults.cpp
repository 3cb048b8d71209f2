// Leak-check defaults of the test binary: the window system's libraries keep allocations for
// the process's life (session bus connection, display caches). The test script names them in
// its suppression file; these defaults keep a bare ctest run of the windowed tests as quiet.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libdbus\nleak:libSDL2\nleak:libX11\nleak:libGLX_mesa\nleak:swrast\n";
}
