#include "renderer/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace thornmere {

void fatal(const std::string& step, const std::string& description) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", step.c_str(), description.c_str());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace thornmere
