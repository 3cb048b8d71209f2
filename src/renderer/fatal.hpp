#pragma once

#include <string>

namespace thornmere {

// Writes "step: description" to standard error and ends the process with status 1.
[[noreturn]] void fatal(const std::string& step, const std::string& description);

}  // namespace thornmere
