#include "main/gl_driver.hpp"

#include <cstring>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace thornmere {

void keep_gl_driver_loaded() {
#if defined(__linux__)
    // The driver modules are named by their loader, not by SDL: a DRI driver, or the shared
    // gallium library that newer drivers forward to.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium"))) {
                // Only marks the module that is already loaded; never loads anything new.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

}  // namespace thornmere
