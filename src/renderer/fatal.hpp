#pragma once

#include <string>

namespace thornmere {

// Writes "step: description" to standard error and ends the process with status 1.
[[noreturn]] void fatal(const std::string& step, const std::string& description);

// While one of these lives, fatal throws std::runtime_error("step: description") instead: a
// test that opens a window fails alone when the window cannot open, and the others run on.
class FatalThrows {
public:
    FatalThrows();
    ~FatalThrows();
    FatalThrows(const FatalThrows&) = delete;
    FatalThrows& operator=(const FatalThrows&) = delete;
};

}  // namespace thornmere
