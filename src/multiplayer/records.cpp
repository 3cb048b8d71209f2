/*
 * Writes session snapshots and net commands as compact JSON and reads them back through
 * JsonReader. The writers emit members in a fixed order through CompactObject, which places the
 * separating commas and the keys. The readers pass a record name and a field-name array to
 * read_record, which calls back with the index of each field it meets. A switch then maps that
 * index to the member.
 */
#include "multiplayer/records.hpp"

#include <array>

#include "save_game/json_reader.hpp"
#include "save_game/json_writer.hpp"

namespace thornmere {

namespace {

// Each name's index is its case in read_session_snapshot's switch, so reordering or inserting a
// name means renumbering the cases. Index 9, last_msg_id, falls to the default case.
constexpr std::array<std::string_view, 10> SNAPSHOT_FIELDS = {
    "session_id", "settlement_name", "day", "population", "wood", "stone", "food", "gold", "connected_players",
    "last_msg_id",
};
// The same index rule applies here: 0 is msg_id, 1 is sender, and the default case reads action.
constexpr std::array<std::string_view, 3> NET_COMMAND_FIELDS = {"msg_id", "sender", "action"};

// Compact member writer: "," between members, no blanks.
struct CompactObject {
    std::string& out;
    bool first = true;
    // Writes a comma before every key except the first, then the quoted name and a colon. The
    // caller appends the value straight to `out`.
    void key(std::string_view name) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
    }
};

}  // namespace

// Numbers go through std::to_string unquoted, and strings go through append_json_string. With no
// connected players and last_msg_id 0, the text ends ,"connected_players":[],"last_msg_id":0}.
std::string write_session_snapshot_json(const SessionSnapshot& s) {
    std::string out = "{";
    CompactObject o{out};
    o.key("session_id");
    append_json_string(out, s.session_id);
    o.key("settlement_name");
    append_json_string(out, s.settlement_name);
    o.key("day");
    out += std::to_string(s.day);
    o.key("population");
    out += std::to_string(s.population);
    o.key("wood");
    out += std::to_string(s.wood);
    o.key("stone");
    out += std::to_string(s.stone);
    o.key("food");
    out += std::to_string(s.food);
    o.key("gold");
    out += std::to_string(s.gold);
    o.key("connected_players");
    out += '[';
    // A comma goes before each name after the first, so two players give ["A","B"].
    for (std::size_t i = 0; i < s.connected_players.size(); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, s.connected_players[i]);
    }
    out += ']';
    o.key("last_msg_id");
    out += std::to_string(s.last_msg_id);
    out += '}';
    return out;
}

std::string write_net_command_json(uint64_t msg_id, std::string_view sender, std::string_view action) {
    std::string out = "{";
    CompactObject o{out};
    o.key("msg_id");
    out += std::to_string(msg_id);
    o.key("sender");
    append_json_string(out, sender);
    o.key("action");
    append_json_string(out, action);
    out += '}';
    return out;
}

std::optional<SessionSnapshot> read_session_snapshot(std::string_view text) {
    auto result = JsonReader::read_whole<SessionSnapshot>(text, [](JsonReader& r) {
        SessionSnapshot s;
        r.read_record({"SessionSnapshot", SNAPSHOT_FIELDS}, [&](std::size_t field) {
            switch (field) {
                case 0: s.session_id = r.read_string(); break;
                case 1: s.settlement_name = r.read_string(); break;
                case 2: s.day = r.read_u32(); break;
                case 3: s.population = r.read_u64(); break;
                case 4: s.wood = r.read_i32(); break;
                case 5: s.stone = r.read_i32(); break;
                case 6: s.food = r.read_i32(); break;
                case 7: s.gold = r.read_i32(); break;
                case 8:
                    s.connected_players.clear();
                    r.read_list([&] { s.connected_players.push_back(r.read_string()); });
                    break;
                default: s.last_msg_id = r.read_u64(); break;
            }
        });
        return s;
    });
    return result.value;
}

std::optional<NetCommand> read_net_command(std::string_view text) {
    auto result = JsonReader::read_whole<NetCommand>(text, [](JsonReader& r) {
        NetCommand c;
        r.read_record({"NetCommand", NET_COMMAND_FIELDS}, [&](std::size_t field) {
            switch (field) {
                case 0: c.msg_id = r.read_u64(); break;
                case 1: c.sender = r.read_string(); break;
                default: c.action = r.read_string(); break;
            }
        });
        return c;
    });
    return result.value;
}

}  // namespace thornmere
