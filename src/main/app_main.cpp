#include "main/app_main.hpp"

#include <cstdio>
#include <memory>

#include "main/command_line.hpp"
#include "main/event_loop.hpp"
#include "multiplayer/socket.hpp"
#include "renderer/fatal.hpp"

namespace thornmere {

int app_main(int argc, char** argv) {
    // The usual practice: a flood of peers on a hosted session must not leave saving, loading
    // or screenshots without a descriptor.
    raise_open_file_limit();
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
    return run_windowed_game(cl.demo);
}

int run_windowed_game(bool demo) {
    std::string error;
    std::unique_ptr<EventLoop> loop = EventLoop::create(error);
    if (!loop) fatal("event loop", error);
    // The game, the HUD canvas and the multiplayer record exist before any window.
    AppState app = new_app_state(demo);
    const int code = loop->run(app, app_event_closure);
    error = loop->error();
    loop.reset();
    if (code != 0) fatal("run app", error);
    // Destroying the state is the whole shutdown; nothing is saved.
    return 0;
}

}  // namespace thornmere
