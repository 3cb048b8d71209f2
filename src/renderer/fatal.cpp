/*
 * Reports an error either by exiting with status 1 or, while any FatalThrows guard lives, by
 * throwing; a counter of live guards lets guards nest.
 */
#include "renderer/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace thornmere {

namespace {
int throwing = 0;  // live FatalThrows
}  // namespace

FatalThrows::FatalThrows() { ++throwing; }
FatalThrows::~FatalThrows() { --throwing; }

void fatal(const std::string& step, const std::string& description) {
    if (throwing > 0) throw std::runtime_error(step + ": " + description);
    // Flushes standard output first so earlier output lands before the error text.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", step.c_str(), description.c_str());
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace thornmere
