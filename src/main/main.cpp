#include "main/app_main.hpp"

int main(int argc, char** argv) { return thornmere::app_main(argc, argv); }

#if defined(__SANITIZE_ADDRESS__)
#define THORNMERE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define THORNMERE_LEAK_CHECKED 1
#endif
#endif

#if defined(THORNMERE_LEAK_CHECKED)
// Sanitizer builds only. The session bus library keeps a few blocks for the life of the
// process that only its own shutdown call frees, which SDL deliberately never makes: not the
// game's leak. Named here so that a sanitizer build started by hand ends as cleanly as under
// the test script, whose suppression file also applies on top of this.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libdbus\n";
}
// A clean run stays silent instead of listing the suppressions it used.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
