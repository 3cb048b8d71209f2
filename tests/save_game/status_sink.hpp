#pragma once
// A sink that keeps the status texts of save and load in order, for the tests of the save slot.

#include <string>
#include <vector>

#include "sim/effects.hpp"

namespace thornmere {

class RecordingSink final : public EffectSink {
public:
    void send_net_command(const std::string&) override {}
    void set_status_message(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

}  // namespace thornmere
