#pragma once
// Effects of game rules that land in layers above the simulation (the network's command
// queue, the shell's status line). Rules take this narrow seam; the shell wires the real
// functions and tests record the texts.

#include <string>

namespace thornmere {

class EffectSink {
public:
    virtual ~EffectSink() = default;
    // Hands a command text ("build:Cottage:10,20", ...) to the multiplayer layer.
    virtual void send_net_command(const std::string& text) = 0;
    // Replaces the status line shown to the player for 2.8 s.
    virtual void set_status_message(const std::string& text) = 0;
};

// A sink that drops everything; for callers with nowhere to send effects.
class NullEffectSink final : public EffectSink {
public:
    void send_net_command(const std::string&) override {}
    void set_status_message(const std::string&) override {}
};

}  // namespace thornmere
