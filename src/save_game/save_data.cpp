/*
 * Converts between the running game and the save file's records and text. make_save_data copies
 * the saved part of the game, write_save_data_text lays it out through JsonPrettyWriter, and
 * read_save_data parses it back with JsonReader into the same records. Enumerations travel as
 * variant names looked up by value in the name tables, and each record's fields share one order
 * across its writer, its reader's switch and its field-name table.
 */
#include "save_game/save_data.hpp"

#include "save_game/json_writer.hpp"

namespace thornmere {

// Indexed by the enumeration's numeric value both ways: writing looks a name up by value and
// reading casts the found index back, so an entry's position must match its value.
const std::array<std::string_view, 18> BUILDING_KIND_NAMES = {
    "Campfire", "Cottage", "Storage",  "Well",    "Woodcutter", "Farm",   "Smithy",     "Wall",    "Watchtower",
    "Manor",    "Road",    "Sawmill",  "Windmill", "Bakery",    "Weaver", "Market", "Apothecary", "Outpost",
};
const std::array<std::string_view, 11> JOB_NAMES = {
    "Free", "Woodcutter", "Forager", "Miner", "Builder", "Farmer", "Guard", "Archer", "Knight", "Captain", "Healer",
};
const std::array<std::string_view, 6> RELATION_NAMES = {
    "Neutral", "TradePartner", "NonAggression", "Alliance", "Vassal", "War",
};

namespace {

// Each table lists a record's field names in the order its reader's switch numbers them: index 0
// is the first name, and the switch's default case takes the last.
constexpr std::array<std::string_view, 7> SAVE_DATA_FIELDS = {
    "settlement_name", "day", "time_of_day", "resources", "kingdoms", "buildings", "villagers",
};
constexpr std::array<std::string_view, 10> RESOURCES_FIELDS = {
    "wood", "planks", "stone", "wheat", "flour", "food", "water", "clothes", "tools", "gold",
};
constexpr std::array<std::string_view, 8> KINGDOM_FIELDS = {
    "id", "name", "ruler", "trait_label", "relation", "trust", "military_power", "tribute_timer",
};
constexpr std::array<std::string_view, 4> SAVE_BUILDING_FIELDS = {"kind", "ox", "oz", "complete"};
constexpr std::array<std::string_view, 7> SAVE_VILLAGER_FIELDS = {
    "name", "family_name", "generation", "age", "job", "x", "z",
};

// The stocks in field order, so writing and reading walk one table.
std::array<int32_t*, 10> stock_fields(Resources& r) {
    // The pointers refer into r itself, so they hold only while that Resources object lives; both
    // callers use them at once on their own local object.
    return {&r.wood, &r.planks, &r.stone, &r.wheat, &r.flour, &r.food, &r.water, &r.clothes, &r.tools, &r.gold};
}

// Variant name of an enumeration value; values outside the table cannot come from the game.
template <std::size_t N, class E>
std::string_view variant_name(const std::array<std::string_view, N>& names, E value) {
    // A value past the table gives an empty name, which is then written as the string "".
    const auto i = static_cast<std::size_t>(value);
    return i < N ? names[i] : std::string_view{};
}

// ---------------------------------------------------------------------------------------------
// Writing

void write_resources(JsonPrettyWriter& w, Resources r) {
    w.begin_object();
    const auto stocks = stock_fields(r);
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        w.key(RESOURCES_FIELDS[i]);
        w.value_i32(*stocks[i]);
    }
    w.end_object();
}

void write_kingdom(JsonPrettyWriter& w, const Kingdom& k) {
    w.begin_object();
    w.key("id");
    w.value_u32(k.id);
    w.key("name");
    w.value_string(k.name);
    w.key("ruler");
    w.value_string(k.ruler);
    w.key("trait_label");
    w.value_string(k.trait_label);
    w.key("relation");
    w.value_string(variant_name(RELATION_NAMES, k.relation));
    w.key("trust");
    w.value_i32(k.trust);
    w.key("military_power");
    w.value_i32(k.military_power);
    w.key("tribute_timer");
    w.value_f32(k.tribute_timer);
    w.end_object();
}

void write_building(JsonPrettyWriter& w, const SaveBuilding& b) {
    w.begin_object();
    w.key("kind");
    w.value_string(variant_name(BUILDING_KIND_NAMES, b.kind));
    w.key("ox");
    w.value_i32(b.ox);
    w.key("oz");
    w.value_i32(b.oz);
    w.key("complete");
    w.value_bool(b.complete);
    w.end_object();
}

void write_villager(JsonPrettyWriter& w, const SaveVillager& v) {
    w.begin_object();
    w.key("name");
    w.value_string(v.name);
    w.key("family_name");
    w.value_string(v.family_name);
    w.key("generation");
    w.value_u32(v.generation);
    w.key("age");
    w.value_u32(v.age);
    w.key("job");
    w.value_string(variant_name(JOB_NAMES, v.job));
    w.key("x");
    w.value_f32(v.x);
    w.key("z");
    w.value_f32(v.z);
    w.end_object();
}

// False, with the list left open, once the text has passed `max_bytes`.
template <class T, class F>
bool write_list(JsonPrettyWriter& w, const std::vector<T>& items, F&& write_item, uint64_t max_bytes) {
    w.begin_array();
    for (const T& item : items) {
        // The size is checked before each element, not after, so the last record written may run
        // past the limit; a false return therefore always leaves a text longer than max_bytes. An
        // empty list never checks and always closes.
        if (w.size() > max_bytes) return false;
        w.element();
        write_item(w, item);
    }
    w.end_array();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

Resources read_resources(JsonReader& r) {
    Resources res;
    const auto stocks = stock_fields(res);
    // The callback's index selects the stock in the same table order the writer walks.
    r.read_record({"Resources", RESOURCES_FIELDS}, [&](std::size_t i) { *stocks[i] = r.read_i32(); });
    return res;
}

Kingdom read_kingdom(JsonReader& r) {
    Kingdom k;
    r.read_record({"Kingdom", KINGDOM_FIELDS}, [&](std::size_t i) {
        switch (i) {
            case 0: k.id = r.read_u32(); break;
            case 1: k.name = r.read_string(); break;
            case 2: k.ruler = r.read_string(); break;
            case 3: k.trait_label = r.read_string(); break;
            // read_enum's result is cast straight to Relation, which holds only because
            // RELATION_NAMES is in value order.
            case 4: k.relation = static_cast<Relation>(r.read_enum(RELATION_NAMES)); break;
            case 5: k.trust = r.read_i32(); break;
            case 6: k.military_power = r.read_i32(); break;
            // Index 7, tribute_timer, is the last name of KINGDOM_FIELDS.
            default: k.tribute_timer = r.read_f32(); break;
        }
    });
    return k;
}

SaveBuilding read_building(JsonReader& r) {
    SaveBuilding b;
    r.read_record({"SaveBuilding", SAVE_BUILDING_FIELDS}, [&](std::size_t i) {
        switch (i) {
            case 0: b.kind = static_cast<BuildingKind>(r.read_enum(BUILDING_KIND_NAMES)); break;
            case 1: b.ox = r.read_i32(); break;
            case 2: b.oz = r.read_i32(); break;
            default: b.complete = r.read_bool(); break;
        }
    });
    return b;
}

SaveVillager read_villager(JsonReader& r) {
    SaveVillager v;
    r.read_record({"SaveVillager", SAVE_VILLAGER_FIELDS}, [&](std::size_t i) {
        switch (i) {
            case 0: v.name = r.read_string(); break;
            case 1: v.family_name = r.read_string(); break;
            case 2: v.generation = r.read_u32(); break;
            case 3: v.age = r.read_u32(); break;
            case 4: v.job = static_cast<Job>(r.read_enum(JOB_NAMES)); break;
            case 5: v.x = r.read_f32(); break;
            default: v.z = r.read_f32(); break;
        }
    });
    return v;
}

// read_item is called once per list element and its record appended in file order.
template <class T, class F>
void read_list_into(JsonReader& r, std::vector<T>& out, F&& read_item) {
    // A list given twice is refused as a duplicate before it is read again, so `out` is empty.
    r.read_list([&] { out.push_back(read_item(r)); });
}

}  // namespace

SaveData make_save_data(const GameState& game) {
    SaveData d;
    d.settlement_name = game.settlement_name;
    d.day = game.day;
    d.time_of_day = game.time_of_day;
    d.resources = game.resources;
    d.kingdoms = game.kingdoms;
    d.buildings.reserve(game.buildings.size());
    // Only kind, position and completion are kept; a building's x and z become the saved ox and
    // oz.
    for (const Building& b : game.buildings) d.buildings.push_back({b.kind, b.x, b.z, b.complete});
    d.villagers.reserve(game.villagers.size());
    // The braces fill SaveVillager in declaration order, so this list must follow its field order.
    for (const Villager& v : game.villagers)
        d.villagers.push_back({v.name, v.family_name, v.generation, v.age, v.job, v.x, v.z});
    return d;
}

std::string write_save_data_text(const SaveData& data, uint64_t max_bytes) {
    std::string out;
    // The first fields are written with no size check; only the three lists below can stop the
    // writing early.
    out.reserve(128);
    JsonPrettyWriter w(out);
    w.begin_object();
    w.key("settlement_name");
    w.value_string(data.settlement_name);
    w.key("day");
    w.value_u32(data.day);
    w.key("time_of_day");
    w.value_f32(data.time_of_day);
    w.key("resources");
    write_resources(w, data.resources);
    // The lists are what grows: a text that passes the limit stops within one record of it.
    w.key("kingdoms");
    // On a false return the text so far, with its list and the top-level object still open, is
    // returned as it is.
    if (!write_list(w, data.kingdoms, write_kingdom, max_bytes)) return out;
    w.key("buildings");
    if (!write_list(w, data.buildings, write_building, max_bytes)) return out;
    w.key("villagers");
    if (!write_list(w, data.villagers, write_villager, max_bytes)) return out;
    w.end_object();
    // Without a stop the text ends at the closing brace, with no line feed after it.
    return out;
}

JsonResult<SaveData> read_save_data(std::string_view text) {
    return JsonReader::read_whole<SaveData>(text, [](JsonReader& r) {
        SaveData d;
        r.read_record({"SaveData", SAVE_DATA_FIELDS}, [&](std::size_t i) {
            switch (i) {
                case 0: d.settlement_name = r.read_string(); break;
                case 1: d.day = r.read_u32(); break;
                case 2: d.time_of_day = r.read_f32(); break;
                case 3: d.resources = read_resources(r); break;
                case 4: read_list_into(r, d.kingdoms, read_kingdom); break;
                case 5: read_list_into(r, d.buildings, read_building); break;
                // Index 6, villagers; each list is read into the vector already in d.
                default: read_list_into(r, d.villagers, read_villager); break;
            }
        });
        return d;
    });
}

}  // namespace thornmere
