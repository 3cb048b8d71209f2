#include "main/app_main.hpp"

#include <cstdio>

#include "main/command_line.hpp"
#include "renderer/fatal.hpp"

namespace thornmere {

int app_main(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        if (!is_valid_utf8(a)) fatal("command line", "argument " + std::to_string(i) + " is not valid Unicode text");
        args.push_back(std::move(a));
    }
    const CommandLine cl = parse_command_line(args);
    if (cl.shot) {
        run_screenshot_mode(*cl.shot, cl.demo);
        return 0;
    }
    std::fputs("event loop: the windowed game is not available in this build; use --shot FILE WIDTH HEIGHT\n",
               stderr);
    return 1;
}

}  // namespace thornmere
